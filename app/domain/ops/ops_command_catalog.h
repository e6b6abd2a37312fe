#pragma once

#include "app/domain/ops/ops_command.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace virel {

// The fixed catalogue of shell commands for inspecting and repairing a Linux server, in seven categories. No
// command ends in a line break, so filling one into a terminal never runs it by itself.
class OpsCommandCatalog {
  public:
    // The category that passes every row.
    static QString allCategory();
    // The catalogue's categories in catalogue order (without allCategory()).
    static const QStringList& categories();
    // Every row, in catalogue order.
    static const QList<OpsCommand>& commands();

    // The rows in the category (or in all, for allCategory()) whose command, description or category contains
    // the query, trimmed and compared in lower case; an empty query passes every row. Catalogue order.
    static QList<OpsCommand> filter(const QString& category, const QString& query);
};

}  // namespace virel
