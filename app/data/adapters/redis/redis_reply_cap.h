#pragma once

#include <QVariant>

namespace virel {

// Bounds a reply before a screen sees it: lists expanded to a nesting depth of 4 and 200 items a level, every
// scalar through CellCap.
class RedisReplyCap {
  public:
    static constexpr int maxDepth = 4;
    static constexpr qsizetype maxItems = 200;

    // Null stays null; below maxDepth levels of lists any value becomes "<nested>"; a list keeps its first 200
    // items, each capped one level deeper, and then "<截断 共 N 项>" with its full length; anything else goes
    // through CellCap::apply.
    static QVariant capValue(const QVariant& value, int depth = 0);
};

}  // namespace virel
