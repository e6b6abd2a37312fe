/*
 * Reads the stored key text, or makes and stores a new one, and returns it as a secret byte
 * buffer. getOrCreate runs both storage calls under the time limit, so a storage that stays silent
 * ends in an exception and is not mistaken for a missing entry. The text is wiped once its bytes
 * are in the buffer.
 */
#include "app/data/database/db_key_store.h"

#include "app/core/async/first_of.h"
#include "app/core/errors/virel_exception.h"
#include "app/core/secrets/crypto_conversions.h"
#include "app/data/database/db_seal_format.h"
#include "virel_crypto/src/base64.h"
#include "virel_crypto/src/secure_random.h"

#include <algorithm>

namespace virel {
namespace {

QString entryName() { return QString::fromLatin1(dbseal::kKeyEntryName.data(), dbseal::kKeyEntryName.size()); }

// The text as a secret; the text itself is wiped (a copy the keyring job still shares is only let go).
crypto::SecretBuffer utf8Secret(QString& text) {
    crypto::SecretBuffer secret = secretUtf8(text);
    wipeText(text);
    return secret;
}

// The handler keeps the bare pointer, so the text passed must outlive the race, as string literals
// do. Dividing by 1000.0 keeps fractions: 1500 ms reads as 1.5.
RaceLimits limits(std::chrono::milliseconds timeout, const char* what) {
    RaceLimits l;
    l.timeout = timeout;
    l.onTimeout = [timeout, what] {
        return std::make_exception_ptr(StateError(QStringLiteral("%1超时（%2 秒），钥匙环没有应答")
                                                      .arg(QString::fromUtf8(what))
                                                      .arg(timeout.count() / 1000.0)));
    };
    return l;
}

}  // namespace

// 32 bytes are ten groups of three and two left over, so 40 + 4 = 44 characters.
QString newKeyText() {
    crypto::SecretBuffer raw = crypto::SecretBuffer::random(dbseal::kKeyTextRandomBytes);
    std::string text = crypto::base64Encode(raw.view());
    std::replace(text.begin(), text.end(), '+', '-');
    std::replace(text.begin(), text.end(), '/', '_');
    QString key = QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
    cleanse(text);
    return key;
}

DbKeyStore::DbKeyStore(std::shared_ptr<KeyStore> store, std::chrono::milliseconds timeout)
    : store_(std::move(store)), timeout_(timeout) {}

QCoro::Task<crypto::SecretBuffer> DbKeyStore::getOrCreate(bool mayCreate) {
    QCoro::Task<std::optional<QString>> reading = firstOf(store_->read(entryName()), limits(timeout_, "读取设备密钥"));
    std::optional<QString> stored = co_await reading;
    if (stored && static_cast<std::size_t>(stored->size()) >= dbseal::kMinKeyTextLength) {
        crypto::SecretBuffer found = utf8Secret(*stored);
        co_return found;
    }
    const bool present = stored.has_value();
    if (stored) wipeText(*stored);
    // Stops before any write, whether the entry is absent or too short (31 characters, say).
    if (!mayCreate) {
        throw StateError(present ? QStringLiteral("设备密钥无效（少于 32 个字符），密封库存在，未写入新密钥")
                                 : QStringLiteral("找不到设备密钥（钥匙环可能已锁定），密封库存在，未创建新密钥"));
    }
    QString key = newKeyText();
    QCoro::Task<void> writing = firstOf(store_->write(entryName(), key), limits(timeout_, "保存设备密钥"));
    // Awaited before returning, so no caller receives a new key whose storing failed or timed out.
    co_await writing;
    crypto::SecretBuffer created = utf8Secret(key);
    co_return created;
}

}  // namespace virel
