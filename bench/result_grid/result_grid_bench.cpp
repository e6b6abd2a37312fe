// The result grid against a bare QTableView over a QStandardItemModel of the same 5,000 x 20 mixed cells
// (texts up to 60 characters, numbers, NULLs), both offscreen at the same size with the same row and column
// extents: 300 frames scrolled by one row, 40 by one column, 30 page jumps, each painted synchronously, and 50
// clicks that move the selection. Prints median and p95 per frame and per selection change, the model build
// times, the ratios and the load average.

#include "app/features/database/result_grid.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

using namespace virel;

constexpr int kRows = 5000;
constexpr int kColumns = 20;
constexpr QSize kSize(1400, 900);

// Fills columns with the headings and returns the cells. The seed is fixed, so each run draws the
// same sequence and both views get equal content. Pass columns empty, since the headings are
// appended.
DbCellRows mixedRows(QStringList& columns) {
    quint32 seed = 12345;
    const auto next = [&seed] {
        // Unsigned arithmetic wraps at 32 bits by definition. The low eight bits are dropped
        // because they repeat with a short period in this kind of generator, which would show up
        // as a pattern in the % draws below.
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    const QString letters = QStringLiteral("abcdefghijklmnopqrstuvwxyz 0123456789_订单客户备注");
    for (int c = 0; c < kColumns; ++c) columns.append(QStringLiteral("column_%1").arg(c));
    DbCellRows rows;
    rows.reserve(kRows);
    for (int r = 0; r < kRows; ++r) {
        DbCellRow row;
        row.reserve(kColumns);
        for (int c = 0; c < kColumns; ++c) {
            // One draw in ten picks each kind: 0 gives a NULL, 1 to 3 an integer, 4 a two-decimal
            // number (12345 becomes 123.45), and 5 to 9 a text, so about half of the cells are
            // texts.
            const quint32 kind = next() % 10;
            if (kind == 0) {
                row.append(QVariant());
            } else if (kind <= 3) {
                row.append(qlonglong(next() % 1000000));
            } else if (kind == 4) {
                row.append(double(next() % 100000) / 100.0);
            } else {
                const int length = 1 + int(next() % 60);
                QString text;
                for (int i = 0; i < length; ++i) text.append(letters.at(int(next() % letters.size())));
                row.append(text);
            }
        }
        rows.append(row);
    }
    return rows;
}

struct Stats {
    double median = 0;
    double p95 = 0;
};

// Takes the samples by value because it sorts them. With 150 samples the median is index 75 and
// p95 is index 142. No samples gives zeros; without that check, size() - 1 would wrap around and
// the indexing would read past the end.
Stats statsOf(std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    if (ms.empty()) return {};
    return {ms[ms.size() / 2], ms[std::min(ms.size() - 1, ms.size() * 95 / 100)]};
}

double timed(const std::function<void()>& step) {
    QElapsedTimer t;
    t.start();
    step();
    return double(t.nsecsElapsed()) / 1e6;
}

// Frames: 300 one-row scrolls, 40 one-column scrolls, 30 page jumps, each repainted at once.
std::vector<double> frames(QTableView& view) {
    std::vector<double> out;
    QScrollBar* v = view.verticalScrollBar();
    QScrollBar* h = view.horizontalScrollBar();
    v->setValue(0);
    h->setValue(0);
    // Painted once outside the timing, so the first sample covers a single one-row step and not
    // the jump back to the origin.
    view.viewport()->repaint();
    for (int i = 0; i < 300; ++i) {
        out.push_back(timed([&] {
            v->setValue(v->value() + ResultGrid::kRowHeight);
            // repaint() paints before it returns; update() would only queue the paint, and its
            // cost would fall outside the sample.
            view.viewport()->repaint();
        }));
    }
    for (int i = 0; i < 40; ++i) {
        out.push_back(timed([&] {
            h->setValue(h->value() + ResultGrid::kColumnWidth);
            view.viewport()->repaint();
        }));
    }
    // The page jumps start at the left edge but keep the vertical position the row scrolls
    // reached.
    h->setValue(0);
    for (int i = 0; i < 30; ++i) {
        out.push_back(timed([&] {
            v->setValue(v->value() + view.viewport()->height());
            view.viewport()->repaint();
        }));
    }
    return out;
}

std::vector<double> clicks(QTableView& view) {
    std::vector<double> out;
    view.verticalScrollBar()->setValue(0);
    view.horizontalScrollBar()->setValue(0);
    view.viewport()->repaint();
    // One row fewer than fit whole, so no click lands on a row cut off at the bottom. The viewport
    // must hold at least two whole rows, or the % below divides by zero. With 30 whole rows,
    // visible is 29 and the clicks go to rows 0, 7, 14, 21, 28, 6 and on.
    const int visible = view.viewport()->height() / ResultGrid::kRowHeight - 1;
    for (int i = 0; i < 50; ++i) {
        const int row = (i * 7) % visible;
        // Row times height gives the right position only because both scroll bars were set to 0
        // above. Half a row height aims at the row's middle.
        const QPoint at(ResultGrid::kRowNumberWidth + 40, row * ResultGrid::kRowHeight + ResultGrid::kRowHeight / 2);
        out.push_back(timed([&] {
            QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, at);
            view.viewport()->repaint();
        }));
    }
    return out;
}

// Shows the view, lets pending events run so that layout is settled, then discards a full pass of
// frames to keep first-time costs out of the samples.
void warm(QTableView& view) {
    view.show();
    QApplication::processEvents();
    frames(view);
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QStringList columns;
    const DbCellRows rows = mixedRows(columns);

    ResultGrid grid;
    grid.resize(kSize);
    const double gridBuild = timed([&] { grid.setContent(columns, rows, {columns.first()}); });
    grid.setOnSelect([&grid](int row) { grid.setSelectedIndex(row); });

    // Declared before the view so that it is destroyed after it: setModel() does not take
    // ownership.
    QStandardItemModel model;
    QTableView bare;
    bare.resize(kSize);
    const double bareBuild = timed([&] {
        model.setColumnCount(kColumns);
        model.setHorizontalHeaderLabels(columns);
        for (const DbCellRow& row : rows) {
            QList<QStandardItem*> items;
            items.reserve(kColumns);
            for (const QVariant& v : row) {
                // Values become text here, so conversion counts towards the bare build time and
                // not its frames. appendRow() hands the items to the model.
                items.append(new QStandardItem(v.isNull() ? QStringLiteral("NULL") : v.toString()));
            }
            model.appendRow(items);
        }
        // Attached last, so the view does not react to each appended row.
        bare.setModel(&model);
    });
    // frames() moves the scroll bars by pixel amounts; in per-item mode the same value would count
    // rows or columns.
    bare.setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    bare.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    bare.setSelectionBehavior(QAbstractItemView::SelectRows);
    bare.setSelectionMode(QAbstractItemView::SingleSelection);
    bare.setEditTriggers(QAbstractItemView::NoEditTriggers);
    bare.horizontalHeader()->setDefaultSectionSize(ResultGrid::kColumnWidth);
    bare.verticalHeader()->setDefaultSectionSize(ResultGrid::kRowHeight);
    bare.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    bare.horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);

    warm(grid);
    warm(bare);
    // Alternate the two, so that a load change on the machine touches both alike.
    std::vector<double> gridFrames, bareFrames, gridClicks, bareClicks;
    // Three rounds give each view 1,110 frame samples and 150 click samples.
    for (int round = 0; round < 3; ++round) {
        for (double ms : frames(grid)) gridFrames.push_back(ms);
        for (double ms : frames(bare)) bareFrames.push_back(ms);
        for (double ms : clicks(grid)) gridClicks.push_back(ms);
        for (double ms : clicks(bare)) bareClicks.push_back(ms);
    }
    const Stats gf = statsOf(gridFrames), bf = statsOf(bareFrames), gc = statsOf(gridClicks), bc = statsOf(bareClicks);
    std::printf("rows %d x columns %d, view %dx%d\n", kRows, kColumns, kSize.width(), kSize.height());
    std::printf("model build: grid %.2f ms, bare %.2f ms\n", gridBuild, bareBuild);
    // A ratio above 1 means the grid took longer than the bare view.
    std::printf("frame ms: grid median %.3f p95 %.3f | bare median %.3f p95 %.3f | ratio median %.2f p95 %.2f\n",
                gf.median, gf.p95, bf.median, bf.p95, gf.median / bf.median, gf.p95 / bf.p95);
    std::printf("selection ms: grid median %.3f p95 %.3f | bare median %.3f p95 %.3f | ratio median %.2f p95 %.2f\n",
                gc.median, gc.p95, bc.median, bc.p95, gc.median / bc.median, gc.p95 / bc.p95);
    QFile load(QStringLiteral("/proc/loadavg"));
    // Where this file cannot be opened, the load line is left out and the run still succeeds.
    if (load.open(QIODevice::ReadOnly)) std::printf("loadavg %s", load.readAll().constData());
    return 0;
}
