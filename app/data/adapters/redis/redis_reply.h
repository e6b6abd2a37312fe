#pragma once

#include <QVariant>

struct redisReply;

namespace virel {

// A reply as the adapter hands it on: a bulk string is a QString when it is valid UTF-8 and otherwise the
// QByteArray of its exact bytes (binary values are never mangled into replacement characters); a status is
// a QString, an integer a qlonglong, nil a null QVariant, an array a QVariantList. An error nested in an
// array (a failed command inside EXEC) becomes its text; an error at the top is the caller's to throw.
QVariant decodeReply(const redisReply* reply);

// The bytes as text when they are valid UTF-8 (a leading byte-order mark included), otherwise the bytes.
QVariant textOrBytes(const char* data, qsizetype size);

}  // namespace virel
