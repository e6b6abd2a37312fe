#pragma once

#include "app/core/async/query_cancel_token.h"
#include "app/core/sql/filter/sql_column_filter.h"
#include "app/data/adapters/db/db_browse_page.h"
#include "app/data/adapters/postgres/postgres_adapter_state.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <memory>

namespace virel {

// One page of a table (see PostgresAdapter::browseTable).
QCoro::Task<DbBrowsePage> pgBrowseTable(std::shared_ptr<PostgresAdapterState> state, QStringList allowedColumns,
                                        QueryCancelToken token, bool countWanted, QList<SqlColumnFilter> filters,
                                        int limit, int offset, QString schema, QString table);

}  // namespace virel
