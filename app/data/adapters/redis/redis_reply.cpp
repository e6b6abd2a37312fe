/*
 * Turns a hiredis reply tree into QVariants, recursing through arrays and passing strings,
 * statuses and errors through textOrBytes. The result holds copies, so the caller may free the
 * reply as soon as decodeReply returns.
 */
#include "app/data/adapters/redis/redis_reply.h"

#include <QByteArray>
#include <QString>
#include <QStringDecoder>
#include <QVariantList>

#include <hiredis/hiredis.h>

namespace virel {

QVariant textOrBytes(const char* data, qsizetype size) {
    // Without ConvertInitialBom a leading EF BB BF would be dropped and the value would no longer be its bytes.
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    // Stateless also makes a sequence cut off at the end of the data an error, instead of holding
    // it back for a next call.
    QString text = decoder.decode(QByteArrayView(data, size));
    // The error flag is set by decode, so it can only be asked afterwards; a lone byte FF comes
    // back as a one-byte QByteArray.
    if (decoder.hasError()) return QByteArray(data, size);
    return text;
}

QVariant decodeReply(const redisReply* reply) {
    if (!reply) return {};
    switch (reply->type) {
        case REDIS_REPLY_STRING:
        case REDIS_REPLY_STATUS:
        case REDIS_REPLY_ERROR:
            return textOrBytes(reply->str, static_cast<qsizetype>(reply->len));
        case REDIS_REPLY_INTEGER:
            return static_cast<qlonglong>(reply->integer);
        case REDIS_REPLY_ARRAY: {
            QVariantList items;
            items.reserve(static_cast<qsizetype>(reply->elements));
            for (size_t i = 0; i < reply->elements; ++i) items.append(decodeReply(reply->element[i]));
            return items;
        }
        case REDIS_REPLY_NIL:
        // A reply type not listed above becomes a null QVariant, just like nil.
        default:
            return {};
    }
}

}  // namespace virel
