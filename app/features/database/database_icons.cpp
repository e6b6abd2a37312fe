#include "app/features/database/database_icons.h"

#include <QtGlobal>

// The icons are compiled into this static library, whose resource initialiser the linker drops unless something
// calls it; Q_INIT_RESOURCE has to be used outside any namespace.
static void initDatabaseIcons() { Q_INIT_RESOURCE(database_icons); }

namespace virel {
namespace {

design::VirelIcon databaseIcon(const char* name) {
    static const bool done = (initDatabaseIcons(), true);
    (void)done;
    return design::VirelIcon(QStringLiteral(":/virel_database/icons/") + QLatin1String(name) + QStringLiteral(".svg"));
}

}  // namespace

design::VirelIcon refreshIcon() { return databaseIcon("refresh"); }
design::VirelIcon stopIcon() { return databaseIcon("stop"); }
design::VirelIcon chevronDownIcon() { return databaseIcon("chevron_down"); }
design::VirelIcon chevronRightIcon() { return databaseIcon("chevron_right"); }
design::VirelIcon filterIcon() { return databaseIcon("filter"); }
design::VirelIcon sparkIcon() { return databaseIcon("spark"); }
design::VirelIcon checkIcon() { return databaseIcon("check"); }
design::VirelIcon editIcon() { return databaseIcon("edit"); }
design::VirelIcon deleteIcon() { return databaseIcon("delete"); }
design::VirelIcon pasteIcon() { return databaseIcon("paste"); }
design::VirelIcon playIcon() { return databaseIcon("play"); }

}  // namespace virel
