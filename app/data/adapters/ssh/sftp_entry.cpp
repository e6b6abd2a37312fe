/*
 * Builds the texts shown for a listing entry (permission label, extension, octal mode) from its
 * stored fields alone, without asking the server.
 */
#include "app/data/adapters/ssh/sftp_entry.h"

namespace virel {

QString SftpEntry::modeLabel() const {
    QString label;
    label.reserve(10);
    label += isLink ? QLatin1Char('l') : isDir ? QLatin1Char('d') : QLatin1Char('-');
    if (!mode) return label + QString(9, QLatin1Char('?'));
    static const char kLetters[] = {'r', 'w', 'x'};
    // Bit 8 is the owner's read bit, so (8 - bit) % 3 cycles through r, w, x: 0644 gives
    // rw-r--r--.
    for (int bit = 8; bit >= 0; --bit) {
        label += (*mode & (1u << bit)) ? QLatin1Char(kLetters[(8 - bit) % 3]) : QLatin1Char('-');
    }
    return label;
}

QString SftpEntry::extension() const {
    if (isDir || isLink) return {};
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0 || dot == name.size() - 1) return {};
    return name.mid(dot + 1).toLower();
}

QString SftpEntry::octalMode() const {
    if (!mode) return QStringLiteral("----");
    return QStringLiteral("%1").arg(*mode & 0777u, 3, 8, QLatin1Char('0'));
}

}  // namespace virel
