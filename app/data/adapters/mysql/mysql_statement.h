#pragma once

#include "app/core/sql/sql_param_translator.h"
#include "app/data/adapters/db/db_cell.h"
#include "app/data/adapters/db/db_cell_builder.h"
#include "app/data/adapters/db/virel_query_result.h"
#include "app/data/adapters/mysql/mysql_cells.h"
#include "app/data/adapters/mysql/mysql_error.h"

#include <QByteArray>
#include <QStringList>
#include <QVariantList>

#include <mysql.h>

#include <vector>

namespace virel {

// One prepared statement of the adapter's own SQL (binary protocol): the ? parameters take their values with
// their types (an integer stays an integer, so LIMIT ? accepts it), and the rows are read one at a time into
// typed cells. Lives on the connection's worker thread.
class MysqlStatement {
  public:
    // Prepares; fails with MysqlError.
    MysqlStatement(MYSQL* mysql, const QString& sql);
    ~MysqlStatement();
    MysqlStatement(const MysqlStatement&) = delete;
    MysqlStatement& operator=(const MysqlStatement&) = delete;

    // Binds one value per ? in order and runs the statement.
    void execute(const QVariantList& values);

    // The result's column names; empty for a statement without a result set.
    const QStringList& columns() const { return columns_; }
    // The next row, or false after the last one; each cell through CellCap when capCells.
    bool next(DbCellRow& row, bool capCells = false);
    qint64 affectedRows() const;

  private:
    struct Param;
    struct Column;

    [[noreturn]] void fail() const;
    void bindResult();
    // Fetches a column's value whole when it is longer than its inline buffer; tells where the value is.
    const char* columnBytes(unsigned i);

    MYSQL_STMT* stmt_ = nullptr;
    MYSQL_RES* meta_ = nullptr;
    std::vector<Param> params_;
    std::vector<Column> columnSlots_;
    std::vector<MYSQL_BIND> resultBinds_;
    QStringList columns_;
    DbTextBlock texts_;
};

// Prepares and runs one statement of the adapter's own with its positional values, and reads every row it gives;
// each cell through CellCap when capCells. Room for rowsExpected rows is made at once (a browse page knows its
// size). Server errors pass on as MysqlError.
VirelQueryResult runMysqlPrepared(MYSQL* mysql, const PositionalSql& statement, bool capCells,
                                  qsizetype rowsExpected = 0);

}  // namespace virel
