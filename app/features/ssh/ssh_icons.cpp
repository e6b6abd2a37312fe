#include "app/features/ssh/ssh_icons.h"

#include <QtGlobal>

// The icons are compiled into this static library, whose resource initialiser the linker drops unless something
// calls it; Q_INIT_RESOURCE has to be used outside any namespace.
static void initSshIcons() { Q_INIT_RESOURCE(ssh_icons); }

namespace virel {

namespace {

void ensureIcons() {
    static const bool done = (initSshIcons(), true);
    (void)done;
}

}  // namespace

design::VirelIcon terminalIcon() {
    ensureIcons();
    return design::VirelIcon(QStringLiteral(":/virel_ssh/icons/terminal.svg"));
}

design::VirelIcon heartMonitorIcon() {
    ensureIcons();
    return design::VirelIcon(QStringLiteral(":/virel_ssh/icons/monitor_heart.svg"));
}

}  // namespace virel
