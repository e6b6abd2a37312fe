/*
 * Decodes UTF-8, using a separate decoder only when the bytes start with a byte-order mark.
 */
#include "app/core/text/utf8_text.h"

#include <QStringDecoder>

namespace virel {

QString textFromUtf8(const char* data, qsizetype size) {
    // The size test comes first, so shorter input is never indexed.
    if (size < 3 || data[0] != '\xef' || data[1] != '\xbb' || data[2] != '\xbf') return QString::fromUtf8(data, size);
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    return decoder.decode(QByteArrayView(data, size));
}

}  // namespace virel
