// The panel address check: an address it lets through is http or https with a host and no user information, and
// the encoded form of the URL it returns (what the browser receives) passes the check again with the same
// scheme, authority, path and query, and is then a fixed point. Only a fragment may change spelling (a "#"
// inside it comes back encoded). Every refusal is an ArgumentError with one of the four messages.

#include "app/core/errors/virel_exception.h"
#include "app/features/assets/panel_url.h"
#include "fuzz/support/fuzz_support.h"

using namespace virel;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::quietQt();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const QString address = fuzz::remainingText(in);
    QUrl url;
    try {
        url = checkedPanelUrl(address);
    } catch (const ArgumentError& e) {
        static const QStringList messages{QStringLiteral("Invalid argument(s): 面板地址过长"),
                                          QStringLiteral("Invalid argument(s): 仅允许 http/https 面板地址"),
                                          QStringLiteral("Invalid argument(s): 面板地址禁止嵌入账号密码"),
                                          QStringLiteral("Invalid argument(s): 面板地址缺少主机名")};
        FUZZ_CHECK(messages.contains(e.text()), fuzz::quoted(address) + " -> " + e.text());
        return 0;
    }
    const QString encoded = url.toString(QUrl::FullyEncoded);
    const QString detail = fuzz::quoted(address) + " -> " + fuzz::quoted(encoded);
    FUZZ_CHECK(url.isValid(), detail);
    FUZZ_CHECK(url.scheme() == u"http" || url.scheme() == u"https", detail);
    FUZZ_CHECK(!url.host().isEmpty() && url.userInfo().isEmpty(), detail);
    FUZZ_CHECK(!url.authority(QUrl::FullyEncoded).contains(u'@'), detail);
    try {
        const QUrl again = checkedPanelUrl(encoded);
        FUZZ_CHECK(again.scheme() == url.scheme(), detail);
        FUZZ_CHECK(again.authority(QUrl::FullyEncoded) == url.authority(QUrl::FullyEncoded), detail);
        FUZZ_CHECK(again.path(QUrl::FullyEncoded) == url.path(QUrl::FullyEncoded), detail);
        FUZZ_CHECK(again.query(QUrl::FullyEncoded) == url.query(QUrl::FullyEncoded), detail);
        FUZZ_CHECK(checkedPanelUrl(again.toString(QUrl::FullyEncoded)) == again, detail);
    } catch (const ArgumentError& e) {
        // Only the length may differ: the encoded form can be longer than the text that was checked.
        FUZZ_CHECK(encoded.size() > 2048, detail + " -> " + e.text());
    }
    return 0;
}
