#include "app/features/assets/panel_url.h"

#include "app/core/errors/virel_exception.h"

namespace virel {
namespace {

constexpr int kMaxAddressLength = 2048;

}  // namespace

QUrl checkedPanelUrl(const QString& address) {
    const QString text = address.trimmed();
    if (text.size() > kMaxAddressLength) throw ArgumentError(QStringLiteral("面板地址过长"));
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        throw ArgumentError(QStringLiteral("仅允许 http/https 面板地址"));
    }
    // An "@" in the authority is refused even with nothing before it: it is the user-information delimiter, and
    // an address that carries one is not handed on.
    if (!url.userInfo().isEmpty() || url.authority(QUrl::FullyEncoded).contains(QLatin1Char('@'))) {
        throw ArgumentError(QStringLiteral("面板地址禁止嵌入账号密码"));
    }
    if (url.host().isEmpty()) throw ArgumentError(QStringLiteral("面板地址缺少主机名"));
    return url;
}

}  // namespace virel
