#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace virel {

// One entry of a remote directory listing, with the attributes as the server reported them.
struct SftpEntry {
    QString name;
    // The listed directory joined with the name.
    QString path;
    bool isDir = false;
    // 0 when the server gave no size.
    qint64 size = 0;
    // Local time; none when the server gave no time.
    std::optional<QDateTime> modified;
    // The raw mode word, file-type bits included.
    std::optional<quint32> mode;
    std::optional<quint32> uid;
    std::optional<quint32> gid;
    bool isLink = false;

    // "drwxr-xr-x": the type letter (l, d or -) and the nine permission bits; "?" for each bit without a mode.
    QString modeLabel() const;
    // The lower-case text after the last dot of a file's name ("gz" for Archive.TAR.GZ); empty for directories,
    // links, names without a dot and names that begin or end with their last dot.
    QString extension() const;
    bool isHidden() const { return name.startsWith(QLatin1Char('.')); }
    // The permission bits in octal, at least three digits ("644", "007"); set-id and sticky bits never show;
    // "----" without a mode.
    QString octalMode() const;

    friend bool operator==(const SftpEntry&, const SftpEntry&) = default;
};

}  // namespace virel
