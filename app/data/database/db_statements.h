#pragma once

#include "app/domain/entities/db_row.h"

#include <QList>
#include <QString>
#include <QVariantList>

#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

namespace virel {

class DbRowView;
class SqliteConnection;

// The database as a body sees it while it runs on the database's worker thread (VirelDatabase::run and
// runInTransaction): synchronous statements on the one connection. Valid only on that thread and only until
// the body returns; nothing else runs on the connection meanwhile.
class DbStatements {
  public:
    explicit DbStatements(SqliteConnection& connection) : connection_(connection) {}
    DbStatements(const DbStatements&) = delete;
    DbStatements& operator=(const DbStatements&) = delete;

    // One query with positional "?" parameters; every row as a map from column name to value.
    QList<DbRow> select(const QString& sql, const QVariantList& parameters = {});
    // The same query, each row read in place by onRow as it is stepped: for readers of many rows.
    void selectEach(const QString& sql, const QVariantList& parameters,
                    const std::function<void(const DbRowView&)>& onRow);
    // With parameters exactly one statement; without, every statement of the text in turn.
    void execute(const QString& sql, const QVariantList& parameters = {});

    // Runs body(*this) in a transaction (BEGIN IMMEDIATE) or, nested, in the savepoint "virel_sp_<depth>",
    // rolling back that level and rethrowing the body's own error when it throws. Returns what the body returns.
    template <typename F>
    auto runInTransaction(F&& body) -> std::invoke_result_t<F&, DbStatements&> {
        using R = std::invoke_result_t<F&, DbStatements&>;
        if constexpr (std::is_void_v<R>) {
            transaction([this, &body] { body(*this); });
        } else {
            std::optional<R> result;
            transaction([this, &body, &result] { result.emplace(body(*this)); });
            return std::move(*result);
        }
    }

    // Keeps the 200 newest session-history rows, inside the caller's transaction if there is one.
    void pruneSessionsMeta();

    // 0 outside any transaction, raised by one for each runInTransaction in progress.
    int savepointDepth() const;

  private:
    void transaction(const std::function<void()>& step);

    SqliteConnection& connection_;
};

}  // namespace virel
