#include "app/features/ssh/plain_server_text.h"

namespace virel {

namespace {

// The explicit marks, embeddings, overrides and isolates of the bidirectional algorithm.
bool isBidiControl(char16_t c) {
    return c == 0x061c || c == 0x200e || c == 0x200f || (c >= 0x202a && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069);
}

}  // namespace

QString plainServerText(const QString& text) {
    QString safe = text;
    for (QChar& c : safe) {
        const QChar::Category category = c.category();
        if (category == QChar::Other_Control || category == QChar::Separator_Line ||
            category == QChar::Separator_Paragraph || isBidiControl(c.unicode())) {
            c = QChar::ReplacementCharacter;
        }
    }
    return safe;
}

}  // namespace virel
