#pragma once

#include "app/domain/entities/db_row.h"
#include "app/domain/entities/timestamp.h"

#include <QString>
#include <QVariant>

#include <optional>

// Typed access to the columns of a row, shared by the entities' fromMap and toMap. Every failure is a
// FormatError that names the entity and the column, so a damaged row is found at once.
namespace virel::rowfields {

bool isNull(const QVariant& value);

QString requireText(const DbRow& row, const char* entity, const char* key);
std::optional<QString> optionalText(const DbRow& row, const char* entity, const char* key);
// The text, or fallback when the column is missing or null.
QString textOr(const DbRow& row, const char* entity, const char* key, const QString& fallback);

int requireInt(const DbRow& row, const char* entity, const char* key);
std::optional<int> optionalInt(const DbRow& row, const char* entity, const char* key);
std::optional<qint64> optionalInt64(const DbRow& row, const char* entity, const char* key);

// A date column: missing, null, empty or unparseable text gives nullopt; any other type fails.
std::optional<Timestamp> optionalDate(const DbRow& row, const char* entity, const char* key);

QVariant orNull(const std::optional<QString>& value);
QVariant orNull(const std::optional<int>& value);
// The date's text, or the current UTC time when there is none.
QVariant dateOrNow(const std::optional<Timestamp>& value);

}  // namespace virel::rowfields
