/*
 * Computes the range text, the state of the two paging buttons and the offsets they load, all from
 * the page shown and without any state. Sums are done in 64 bits, so an offset near the top of int
 * cannot overflow before it is compared or clamped.
 */
#include "app/features/database/page_range.h"

#include <algorithm>

namespace virel {

namespace {
int clampOffset(qint64 offset) { return int(std::clamp<qint64>(offset, 0, kMaxPageOffset)); }
}  // namespace

QString pageRangeText(const std::optional<DbBrowsePage>& page) {
    if (!page) return {};
    const qint64 first = qint64(page->offset) + 1;
    const qint64 last = qint64(page->offset) + page->rows.size();
    QString text = QString::number(first) + u'–' + QString::number(last);
    if (page->total) text += QStringLiteral(" / ") + QString::number(*page->total);
    return text + QStringLiteral(" · ") + QString::number(page->elapsedMs) + QStringLiteral("ms");
}

bool canGoToPreviousPage(const std::optional<DbBrowsePage>& page, bool busy) {
    return !busy && page && page->offset >= 1;
}

bool canGoToNextPage(const std::optional<DbBrowsePage>& page, int pageSize, bool busy) {
    if (busy || !page || page->rows.size() < pageSize) return false;
    // Offset 100 with 100 rows and a total of 200 gives 200 < 200, so there is no next page. With
    // an unknown total a full page is enough, and the next one may turn out empty.
    return !page->total || qint64(page->offset) + page->rows.size() < *page->total;
}

int previousPageOffset(int offset, int pageSize) { return clampOffset(qint64(offset) - pageSize); }
int nextPageOffset(int offset, int pageSize) { return clampOffset(qint64(offset) + pageSize); }

}  // namespace virel
