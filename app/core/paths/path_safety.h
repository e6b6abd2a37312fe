#pragma once

#include <QString>

namespace virel {

// Keeps a local download target inside the folder the user chose.
class PathSafety {
  public:
    // Both paths made absolute (relative ones against the current directory) with "." and ".." resolved; the
    // candidate is within when it is the root or lies below it. Letter case counts except on Windows, whose
    // file systems ignore it: elsewhere /dl and /DL are two folders.
    static bool isWithin(const QString& root, const QString& candidate);
};

}  // namespace virel
