#pragma once

#include <QVariant>

namespace virel {

// Lists are expanded to this nesting depth (the top of a reply is depth 0) ...
inline constexpr int redisReplyMaxDepth = 4;
// ... and keep this many items a level.
inline constexpr qsizetype redisReplyMaxItems = 200;

// Bounds a reply before a screen sees it: null stays null; deeper than redisReplyMaxDepth any value becomes
// "<nested>"; a list keeps its first 200 items, each capped one level deeper, and then "<截断 共 N 项>" with
// its full length; anything else goes through CellCap::apply.
QVariant capRedisValue(const QVariant& value, int depth = 0);

}  // namespace virel
