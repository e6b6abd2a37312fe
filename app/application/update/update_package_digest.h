#pragma once

#include <QString>

namespace virel {

// Whether the text is a SHA-256 in hexadecimal: 64 digits of either case.
bool isSha256Hex(const QString& text);

// Whether the file's SHA-256 equals the expected digest (any case); false for a text that is no digest or a file
// that cannot be read. Reads the whole file: run it off the UI thread.
bool sha256Matches(const QString& file, const QString& sha256);

}  // namespace virel
