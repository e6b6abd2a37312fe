#pragma once

#include "app/application/database/database_calls.h"

#include <QString>

#include <optional>

namespace virel {

// The data tab's paging rules as plain functions of the shown page.

// The largest offset "上一页" goes to; offsets are clamped to 0..this.
inline constexpr int kMaxPageOffset = 1073741824;

// Empty without a page; otherwise "<first>–<last> · <ms>ms", or "<first>–<last> / <total> · <ms>ms" once the
// total is known (first = offset + 1, last = offset + the page's rows, so an empty first page reads 1–0).
QString pageRangeText(const std::optional<DbBrowsePage>& page);

// "上一页": not busy, a page is shown, and its offset is at least 1.
bool canGoToPreviousPage(const std::optional<DbBrowsePage>& page, bool busy);
// "下一页": not busy, a page is shown, it is full (at least pageSize rows), and either the total is unknown or
// rows remain beyond it.
bool canGoToNextPage(const std::optional<DbBrowsePage>& page, int pageSize, bool busy);

// The offsets the two buttons load, clamped to 0..kMaxPageOffset.
int previousPageOffset(int offset, int pageSize);
int nextPageOffset(int offset, int pageSize);

}  // namespace virel
