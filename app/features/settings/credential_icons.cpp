#include "app/features/settings/credential_icons.h"

#include <QtGlobal>

// Compiled into a static library, whose resource initialiser the linker drops unless something calls it;
// Q_INIT_RESOURCE has to be used outside any namespace.
static void initCredentialIcons() { Q_INIT_RESOURCE(credential_icons); }

namespace virel {
namespace {

design::VirelIcon credentialIcon(const char* name) {
    static const bool initialised = (initCredentialIcons(), true);
    (void)initialised;
    return design::VirelIcon(QStringLiteral(":/virel_credentials/icons/%1.svg").arg(QLatin1String(name)));
}

}  // namespace

design::VirelIcon credentialKeyIcon() { return credentialIcon("credential_key"); }
design::VirelIcon credentialPasswordIcon() { return credentialIcon("password"); }
design::VirelIcon binIcon() { return credentialIcon("delete"); }
design::VirelIcon listReloadIcon() { return credentialIcon("reload"); }

}  // namespace virel
