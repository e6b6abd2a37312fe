// Redis replies from a server, read by hiredis's own RESP reader in fuzzer-chosen chunks, decoded and capped
// for a screen: every value keeps its exact bytes (text only when they are UTF-8), the cap keeps lists to
// their first 200 items and a marker with the full count, nesting to depth 4, texts to 8192 characters
// without cutting a character in half and byte values to 8192 bytes, and every reply is freed. The reader
// runs with the adapter's reply functions: no array it builds holds more than 10,000 elements, no string more
// than 64 MiB, and a header announcing more fails the reader (or the look at what it holds) with the limit
// named.

#include "app/core/results/cell_cap.h"
#include "app/core/text/char_count.h"
#include "app/data/adapters/redis/redis_reply.h"
#include "app/data/adapters/redis/redis_reply_cap.h"
#include "app/data/adapters/redis/redis_reply_reader.h"
#include "fuzz/support/fuzz_support.h"

#include <QByteArray>
#include <QString>
#include <QVariantList>

#include <hiredis/hiredis.h>

#include <algorithm>
#include <memory>

using namespace virel;

// hiredis's own functions sized an array from its header before any item arrived (gigabytes for a header of
// billions); the adapter's refuse it. Were one to slip through, the allocation fails here instead of counting
// as the fuzzer's out-of-memory crash, and the size check below names it.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1:max_allocation_size_mb=256"; }

namespace {

bool wellFormed(const QString& s) {
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s[i].isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate()) {
            ++i;
        } else if (s[i].isSurrogate()) {
            return false;
        }
    }
    return true;
}

QString hex(const char* data, std::size_t len) {
    return QString::fromLatin1(QByteArray(data, static_cast<qsizetype>(std::min<std::size_t>(len, 64))).toHex());
}

// The decoded value mirrors the reply exactly.
void checkDecoded(const redisReply* r, const QVariant& v) {
    switch (r->type) {
        case REDIS_REPLY_STRING:
        case REDIS_REPLY_STATUS:
        case REDIS_REPLY_ERROR: {
            const QByteArray bytes(r->str, static_cast<qsizetype>(r->len));
            if (v.typeId() == QMetaType::QString) {
                FUZZ_CHECK(v.toString().toUtf8() == bytes, QStringLiteral("text lost bytes: ") + hex(r->str, r->len));
            } else {
                FUZZ_CHECK(v.typeId() == QMetaType::QByteArray && v.toByteArray() == bytes,
                           QStringLiteral("bytes changed: ") + hex(r->str, r->len));
                FUZZ_CHECK(QString::fromUtf8(bytes).toUtf8() != bytes,
                           QStringLiteral("UTF-8 kept as bytes: ") + hex(r->str, r->len));
            }
            break;
        }
        case REDIS_REPLY_INTEGER:
            FUZZ_CHECK(v.typeId() == QMetaType::LongLong && v.toLongLong() == r->integer, QStringLiteral("integer"));
            break;
        case REDIS_REPLY_ARRAY: {
            FUZZ_CHECK(v.typeId() == QMetaType::QVariantList, QStringLiteral("array not a list"));
            const QVariantList items = v.toList();
            FUZZ_CHECK(static_cast<std::size_t>(items.size()) == r->elements, QStringLiteral("array lost items"));
            for (std::size_t i = 0; i < r->elements; ++i) checkDecoded(r->element[i], items[static_cast<qsizetype>(i)]);
            break;
        }
        default:
            FUZZ_CHECK(!v.isValid(), QStringLiteral("nil not null"));
    }
}

// The capped value against the decoded one, at the given depth.
void checkCapped(const QVariant& v, const QVariant& c, int depth) {
    if (!v.isValid() || v.isNull()) {
        FUZZ_CHECK(!c.isValid() || c.isNull(), QStringLiteral("null not kept"));
        return;
    }
    if (depth > redisReplyMaxDepth) {
        FUZZ_CHECK(c == QVariant(QStringLiteral("<nested>")), QStringLiteral("too deep at %1").arg(depth));
        return;
    }
    switch (v.typeId()) {
        case QMetaType::QVariantList: {
            const QVariantList items = v.toList();
            FUZZ_CHECK(c.typeId() == QMetaType::QVariantList, QStringLiteral("list not kept a list"));
            const QVariantList capped = c.toList();
            const qsizetype kept = std::min(items.size(), redisReplyMaxItems);
            const bool cut = items.size() > redisReplyMaxItems;
            FUZZ_CHECK(capped.size() == kept + (cut ? 1 : 0),
                       QStringLiteral("%1 items capped to %2").arg(items.size()).arg(capped.size()));
            for (qsizetype i = 0; i < kept; ++i) checkCapped(items[i], capped[i], depth + 1);
            if (cut) {
                FUZZ_CHECK(capped.last() == QVariant(QStringLiteral("<截断 共 %1 项>").arg(items.size())),
                           QStringLiteral("marker of a cut list"));
            }
            break;
        }
        case QMetaType::QString: {
            const QString text = v.toString();
            FUZZ_CHECK(c.typeId() == QMetaType::QString, QStringLiteral("text not kept text"));
            const QString shown = c.toString();
            FUZZ_CHECK(wellFormed(shown), QStringLiteral("a cut split a character"));
            const qsizetype n = charCount(text);
            if (n <= CellCap::maxChars) {
                FUZZ_CHECK(shown == text, QStringLiteral("a short text changed"));
            } else {
                const QString suffix = QStringLiteral("…<截断 %1 字符>").arg(n);
                FUZZ_CHECK(shown.endsWith(suffix) && charCount(shown) == CellCap::maxChars + charCount(suffix) &&
                               text.startsWith(shown.chopped(suffix.size())),
                           QStringLiteral("a long text cut wrongly"));
            }
            break;
        }
        case QMetaType::QByteArray: {
            const QByteArray bytes = v.toByteArray();
            if (bytes.size() <= CellCap::maxBytes) {
                FUZZ_CHECK(c.typeId() == QMetaType::QByteArray && c.toByteArray() == bytes,
                           QStringLiteral("short bytes changed"));
            } else {
                FUZZ_CHECK(c == QVariant(QStringLiteral("<BLOB %1B 已省略>").arg(bytes.size())),
                           QStringLiteral("long bytes not left out"));
            }
            break;
        }
        default:
            FUZZ_CHECK(c == v, QStringLiteral("a scalar changed"));
    }
}

void checkLimits(const redisReply* r) {
    if (r->type == REDIS_REPLY_ARRAY) {
        FUZZ_CHECK(r->elements <= static_cast<std::size_t>(redisReplyMaxElements),
                   QStringLiteral("an array of %1 elements was built").arg(r->elements));
        for (std::size_t i = 0; i < r->elements; ++i) checkLimits(r->element[i]);
    } else if (r->type == REDIS_REPLY_STRING || r->type == REDIS_REPLY_STATUS || r->type == REDIS_REPLY_ERROR) {
        FUZZ_CHECK(r->len <= redisReplyMaxBulkBytes, QStringLiteral("a string of %1 bytes was built").arg(r->len));
    }
}

// A refusal names the limit and the size past it.
void checkRefusal(const RedisReplyLimit& limit) {
    if (limit.breach == RedisReplyLimit::Breach::none) return;
    const long long bound = limit.breach == RedisReplyLimit::Breach::elements
                                ? redisReplyMaxElements
                                : static_cast<long long>(redisReplyMaxBulkBytes);
    FUZZ_CHECK(limit.size > bound && !limit.message().isEmpty(), QStringLiteral("refused %1").arg(limit.size));
}

struct ReaderFree {
    void operator()(redisReader* r) const { redisReaderFree(r); }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::quietQt();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    // 0 feeds everything at once; otherwise chunks of that many bytes.
    const std::size_t chunk = in.ConsumeIntegralInRange<std::size_t>(0, 16);
    const std::string bytes = in.ConsumeRemainingBytesAsString();

    std::unique_ptr<redisReader, ReaderFree> reader(redisReaderCreate());
    FUZZ_CHECK(reader != nullptr, QStringLiteral("no reader"));
    RedisReplyLimit limit;
    installReplyLimits(reader.get(), &limit);
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t n = chunk == 0 ? bytes.size() - at : std::min(chunk, bytes.size() - at);
        if (redisReaderFeed(reader.get(), bytes.data() + at, n) != REDIS_OK) return 0;
        at += n;
        for (;;) {
            void* reply = nullptr;
            if (redisReaderGetReply(reader.get(), &reply) != REDIS_OK) {  // a protocol error ends a stream
                checkRefusal(limit);
                return 0;
            }
            if (!reply) {
                if (readerHoldsTooMuch(reader.get(), &limit)) {
                    checkRefusal(limit);
                    return 0;
                }
                break;
            }
            const auto* r = static_cast<const redisReply*>(reply);
            checkLimits(r);
            const QVariant decoded = decodeReply(r);
            checkDecoded(r, decoded);
            checkCapped(decoded, capRedisValue(decoded), 0);
            freeReplyObject(reply);
        }
    }
    return 0;
}
