#pragma once

#include <QString>
#include <QUrl>

namespace virel {

// The address a server panel may be opened at: the text without surrounding blanks, parsed strictly, with the
// scheme http or https, no user information and a host. Anything else fails with an ArgumentError whose message
// names the first rule it breaks ("面板地址过长", "仅允许 http/https 面板地址", "面板地址禁止嵌入账号密码",
// "面板地址缺少主机名"). The strict parse matters: the tolerant one repairs what it cannot read, and the browser
// would then be handed an address other than the one checked.
QUrl checkedPanelUrl(const QString& address);

}  // namespace virel
