// The terminal view offscreen: text style and cells, colours drawn, frames, scroll-back, selection, shortcuts,
// and real key and input-method events, with the bytes for the shell captured.

#include "app/features/ssh/terminal_view.h"
#include "app/features/ssh/terminal_theme.h"
#include "tests/support/coro.h"
#include "tests/support/screen/screen_grab.h"
#include "virel_design/src/theme_controller.h"
#include "virel_design/src/virel_palette.h"
#include "virel_terminal/src/terminal_model.h"
#include "virel_terminal/src/terminal_selection.h"

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QInputMethodEvent>
#include <QPainter>
#include <QScrollBar>
#include <QShortcut>
#include <QTest>

#include <gtest/gtest.h>

namespace virel::test {
namespace {

using namespace std::chrono_literals;

// A window in the page colour with the view filling it.
class Host : public QWidget {
  public:
    // Public so that a test can change it while the view is up. Cells with the default background
    // show this colour through the view, so a new ground must appear in them after
    // `host.update()`.
    QColor ground = design::VirelPalette::dark().background();

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), ground);
    }
};

// A frame clock driven by hand. Frame requests pile up in `due` until a test calls `run()`, so a
// test decides when a frame happens and can count how many were asked for.
struct Frames {
    std::vector<std::function<void()>> due;
    // The returned function keeps `this`, so the object must stay in place for as long as a view
    // may ask for frames. The requested delay is ignored: a frame is due when `run()` is called.
    FrameClock::Schedule schedule() {
        return [this](std::chrono::nanoseconds, std::function<void()> run) { due.push_back(std::move(run)); };
    }
    // Runs the frames asked for so far and lets the paints they asked for happen.
    void run() {
        // The list is taken out before it is run, because a callback may ask for the next frame
        // and so append to `due` while the loop is going. Such a request waits for the next
        // `run()`.
        std::vector<std::function<void()>> now = std::exchange(due, {});
        for (auto& f : now) f();
        drainEvents();
    }
};

// A model, a selection and a focused view in a shown window, with the view's modifiers, clock,
// frames and primary selection supplied by members, so a test controls each of them. The option
// lambdas keep `this`, so a fixture is used where it was built and never copied.
struct ViewFixture {
    explicit ViewFixture(int width = 800, int height = 432, double fontSize = 15.0)
        : model(80, 24, 1000), selection(model) {
        // Collects what the view sends to the shell. Tests compare `sent` with the exact bytes, so
        // one that checks in several steps clears it in between.
        model.setOutputHandler([this](const QByteArray& bytes) { sent += bytes; });
        TerminalView::Options options;
        options.modifiers = [this] { return held; };
        options.clock = [this] { return now; };
        options.frameSchedule = frames.schedule();
        options.setPrimarySelection = [this](const QString& text) { primary = text; };
        options.primarySelection = [this] { return primary; };
        // The host is the Qt parent and deletes the view; the pointer here owns nothing.
        view = new TerminalView(model, selection, &host, options);
        view->setTheme(TerminalTheme::fromPalette(design::VirelPalette::dark(), false));
        // The font size comes before the geometry, so the first grid worked out from the view's
        // size already uses the right cells. At the defaults a line is 18 pixels (15 x 1.2) and
        // 432 / 18 gives the model's 24 rows.
        view->setFontSize(fontSize);
        host.resize(width, height);
        view->setGeometry(host.rect());
        host.show();
        view->setFocus();
        // Focus arrives through the event loop, so it has to be waited for; the cursor's shape and
        // the key tests depend on it. EXPECT is used because the ASSERT macros return from the
        // function, which a constructor does not allow.
        EXPECT_TRUE(waitUntil([&] { return view->hasFocus(); }));
        // The frames asked for during set-up run now and the bytes sent so far are dropped, so a
        // test starts with nothing in `sent`.
        frames.run();
        sent.clear();
    }
    // Writes and runs the frame at once, so the view has caught up when this returns. Tests that
    // look at the time between output and frame write to the model directly instead.
    void output(const QByteArray& bytes) {
        model.write(bytes);
        frames.run();
    }
    // Runs the due frames first, then renders the host together with its child view, so the
    // picture holds the ground as well as the text. The fill matters because a new QImage starts
    // with undefined pixels.
    QImage image() {
        frames.run();
        QImage out(host.size(), QImage::Format_ARGB32);
        out.fill(Qt::black);
        host.render(&out);
        return out;
    }
    // Pixels of exactly that colour inside the rectangle.
    static int count(const QImage& image, const QRect& area, QRgb colour) {
        int n = 0;
        // The rectangle is clipped to the image, so one that reaches past the edge counts only the
        // pixels that exist. `bottom()` and `right()` are the last pixels inside a QRect, hence
        // the `<=`.
        for (int y = std::max(0, area.top()); y <= std::min(image.height() - 1, area.bottom()); ++y) {
            for (int x = std::max(0, area.left()); x <= std::min(image.width() - 1, area.right()); ++x) {
                // Alpha is forced to opaque on both sides, so only red, green and blue are
                // compared. A pixel blended at a smoothed glyph edge does not match, which is why
                // the glyph checks ask for a few pixels and not for an area.
                if ((image.pixel(x, y) | 0xFF000000u) == (colour | 0xFF000000u)) ++n;
            }
        }
        return n;
    }
    // The cell without its edge pixels, which a neighbour may share.
    QRect inner(int row, int column, int span = 1) const { return cell(row, column, span).adjusted(1, 1, -1, -1); }
    // The partner of `count()`: when the two are equal, the whole rectangle has the one colour.
    static int area(const QRect& r) { return r.width() * r.height(); }
    // Cell edges can fall between pixels. `toAlignedRect()` grows the rectangle to whole pixels
    // and the adjustment drops the last column and row, which the next cell may share. A cell from
    // x = 10 to 22.04 becomes pixels 10 to 22, then 10 to 21.
    QRect cell(int row, int column, int span = 1) const {
        QRectF r = view->cellRect(row, column);
        r.setWidth(r.width() * span);
        return r.toAlignedRect().adjusted(0, 0, -1, -1);
    }

    design::ThemeController theme{design::VirelAppearance::dark};
    TerminalModel model;
    TerminalSelection selection;
    Frames frames;
    // Goes first, with the view, which reads the model until it is gone.
    Host host;
    TerminalView* view = nullptr;
    // What `options.modifiers` reports. A test that sends a key with modifiers sets this to the
    // same value first and resets it afterwards, so the event and the option agree.
    Qt::KeyboardModifiers held = Qt::NoModifier;
    // The view's clock stands still at one hour past the epoch, so the speed of the machine
    // running the test does not change the time the view reads.
    std::chrono::steady_clock::time_point now{1h};
    QByteArray sent;
    // The primary selection the view sets and pastes.
    QString primary;
};

TEST(TerminalViewTest, TextStyleAndCells) {
    ViewFixture f(800, 432, 15.0);
    EXPECT_DOUBLE_EQ(f.view->lineHeight(), 18.0);
    EXPECT_EQ(f.view->font().pixelSize(), 15);
    const QStringList families = f.view->font().families();
    // Fatal on failure, because `first()` and `last()` below must not be called on an empty list.
    ASSERT_GE(families.size(), 15);
    EXPECT_EQ(families.first(), QStringLiteral("Consolas"));
    EXPECT_EQ(families.mid(1, 5), (QStringList{"Menlo", "Monaco", "Consolas", "Liberation Mono", "Courier New"}));
    EXPECT_EQ(families.last(), QStringLiteral("sans-serif"));
    EXPECT_TRUE(families.contains(QStringLiteral("Noto Sans Mono CJK SC")));

    // The model has the cells that fit between the padding and the scroll bar, and follows a resize and a font
    // change.
    const int columns =
        static_cast<int>((800 - TerminalView::kScrollBarWidth - 2 * TerminalView::kPadding) / f.view->cellWidth());
    // The division is cut to a whole number, so a column that fits only in part does not count.
    // The padding is taken off on both sides, the scroll bar once.
    EXPECT_EQ(f.model.columns(), columns);
    EXPECT_EQ(f.model.rows(), 24);
    f.host.resize(800, 433);
    f.view->setGeometry(f.host.rect());
    // One pixel more than 24 x 18 = 432 does not make a row; a new one needs all 18 pixels, so 450
    // gives 25.
    EXPECT_EQ(f.model.rows(), 24);
    f.view->setGeometry(0, 0, 800, 450);
    EXPECT_EQ(f.model.rows(), 25);
    // No resize here: the font change alone must refit the grid. Lines are now 13 x 1.2 = 15.6
    // pixels high and 450 / 15.6 = 28.8, which gives 28 rows.
    f.view->setFontSize(13.0);
    EXPECT_NEAR(f.view->lineHeight(), 15.6, 1e-9);
    EXPECT_EQ(f.model.rows(), 28);
}

// Until its parent lays it out, a view has a placeholder size (Qt's 100 x 30 pixels, then its size hint once
// shown): no such grid may reach the model, whose every size goes on to the remote terminal. A line of eleven
// columns from the first one was enough to make bash abort.
TEST(TerminalViewTest, TheGridFollowsTheViewOnlyOnceItWasGivenASize) {
    TerminalModel model(120, 40, 1000);
    std::vector<QSize> sizes;
    // Set before the view exists, so that a size sent from its constructor would be recorded too.
    model.setResizeHandler([&](int columns, int rows) { sizes.emplace_back(columns, rows); });
    TerminalSelection selection(model);
    Host host;
    host.resize(800, 432);
    auto* view = new TerminalView(model, selection, &host, TerminalView::Options{});
    view->setFontSize(15.0);
    view->show();
    host.show();
    // Lets the show and its events pass while the view still has its placeholder size. That is the
    // moment when a wrong grid would go out, so the check for an empty list comes after it.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    EXPECT_TRUE(sizes.empty()) << sizes.front().width() << " x " << sizes.front().height();
    view->setGeometry(host.rect());
    const int columns =
        static_cast<int>((800 - TerminalView::kScrollBarWidth - 2 * TerminalView::kPadding) / view->cellWidth());
    // Exactly one size, and the final one: any grid in between would also have gone to the remote
    // terminal.
    EXPECT_EQ(sizes, (std::vector<QSize>{QSize(columns, 24)}));
    // A deleted child leaves its parent's list, so the host does not delete it a second time.
    delete view;
}

TEST(TerminalViewTest, ThemeSlotsFollowThePalette) {
    for (const design::VirelPalette* p :
         {&design::VirelPalette::dark(), &design::VirelPalette::soft(), &design::VirelPalette::light()}) {
        const TerminalTheme open = TerminalTheme::fromPalette(*p, false);
        const auto colours = open.slotColors();
        // Listed in slot order, so entry i must stay at slot i. The `fromRgba` values are the same
        // for all three palettes, the others come from the palette. A slot added to the theme
        // without a line here is compared with an invalid QColor and fails, unless that slot is
        // invalid itself.
        const std::array<QColor, TerminalTheme::kSlotCount> expected = {p->accent(),
                                                                        design::withAlpha(p->accent(), 0.28),
                                                                        p->text(),
                                                                        p->background(),
                                                                        QColor::fromRgba(0xFF0B1218),
                                                                        p->danger(),
                                                                        p->success(),
                                                                        p->amber(),
                                                                        QColor::fromRgba(0xFF4DA3FF),
                                                                        QColor::fromRgba(0xFFC084FC),
                                                                        p->accent(),
                                                                        p->text(),
                                                                        p->textMuted(),
                                                                        p->danger(),
                                                                        p->success(),
                                                                        p->amber(),
                                                                        QColor::fromRgba(0xFF4DA3FF),
                                                                        QColor::fromRgba(0xFFC084FC),
                                                                        p->accent(),
                                                                        p->amber(),
                                                                        p->accent(),
                                                                        p->background()};
        for (int i = 0; i < TerminalTheme::kSlotCount; ++i) EXPECT_EQ(colours[i], expected[i]) << "slot " << i;
        // The flag set to true gives the muted cursor; the cursor test below draws with it.
        EXPECT_EQ(TerminalTheme::fromPalette(*p, true).cursor, p->textMuted());
        // Bright white has no slot and is drawn in the text colour.
        EXPECT_EQ(open.cellPalette().ansi[15], p->text().rgba());
    }
}

TEST(TerminalViewTest, ColoursAreDrawnFromTheThemeOverTheGround) {
    ViewFixture f(800, 432, 24.0);
    // Columns 0 to 2 hold the letters, column 3 a plain space, and columns 4 and 5 two spaces with
    // a green background. Bold stays on for all three letters, as only the reset ends it.
    f.output("\x1b[1;31mR\x1b[32mG\x1b[34mB\x1b[0m \x1b[42m  \x1b[0m");
    const QImage image = f.image();
    const design::VirelPalette& dark = design::VirelPalette::dark();
    EXPECT_GT(ViewFixture::count(image, f.cell(0, 0), dark.danger().rgb()), 5);
    EXPECT_GT(ViewFixture::count(image, f.cell(0, 1), dark.success().rgb()), 5);
    EXPECT_GT(ViewFixture::count(image, f.cell(0, 2), 0xFF4DA3FF), 5);
    EXPECT_EQ(ViewFixture::count(image, f.cell(0, 0), dark.success().rgb()), 0);
    // An explicit background fills its cells; a default one leaves the ground under the view.
    const QRect green = f.inner(0, 4, 2);
    EXPECT_EQ(ViewFixture::count(image, green, dark.success().rgb()), ViewFixture::area(green));
    const QRect empty = f.inner(5, 10, 4);
    EXPECT_EQ(ViewFixture::count(image, empty, dark.background().rgb()), ViewFixture::area(empty));
    // Only the host's colour changes. Had the view painted a default background of its own, these
    // cells would keep the dark colour.
    f.host.ground = Qt::magenta;
    f.host.update();
    const QImage magenta = f.image();
    EXPECT_EQ(ViewFixture::count(magenta, empty, QColor(Qt::magenta).rgb()), ViewFixture::area(empty));
}

TEST(TerminalViewTest, EveryGlyphStaysInItsOwnCells) {
    ViewFixture f(800, 432, 20.0);
    // Wide glyphs from a fallback font, then narrow ones: each glyph's ink stays inside its own cells.
    f.output("\xe4\xb8\xad\xe6\x96\x87|\x1b[31m\xe2\x96\x88\x1b[0m");
    const QImage image = f.image();
    const QRgb danger = design::VirelPalette::dark().danger().rgb();
    // The block glyph need not reach each edge of its cell, so more than half of the inner pixels
    // is enough. The two wide glyphs take columns 0 to 3 and the bar column 4, which puts the
    // block in column 5.
    EXPECT_GT(ViewFixture::count(image, f.inner(0, 5), danger), ViewFixture::area(f.inner(0, 5)) / 2)
        << "the red block in column 5";
    // The neighbours on both sides, columns 0 to 4 and then 6 to 8, must hold no red at all; these
    // checks use `cell()`, so they reach closer to the edges than `inner()` does.
    EXPECT_EQ(ViewFixture::count(image, f.cell(0, 0, 5), danger), 0);
    EXPECT_EQ(ViewFixture::count(image, f.cell(0, 6, 3), danger), 0);
    savePng(image, QStringLiteral("terminal_view_cells"));
}

// Glyphs the primary font lacks (CJK, emoji, a letter with a combining mark) come from other fonts: each keeps
// its colour and its own cells in a row of several colours and variants, the same text paints the same pixels
// on every row, and a new font size draws them at that size.
TEST(TerminalViewTest, FallbackGlyphsKeepTheirColoursAndCells) {
    ViewFixture f(800, 432, 20.0);
    // Columns 0-3 red, 4-5 green, 6 a bar, 7-10 italic blue, 12 e with an accent, 14-15 an emoji, 17-18 red.
    const QByteArray line =
        "\x1b[31m\xe4\xb8\xad\xe6\x96\x87\x1b[32m\xe5\xad\x97\x1b[0m|\x1b[3;34m\xe6\xbc\xa2"
        "\xe5\xad\x97\x1b[0m e\xcc\x81 \xf0\x9f\x98\x80 \x1b[31m\xe4\xb8\xad\x1b[0m\r\n";
    // The same line on rows 0 and 1, so that the two can be compared pixel by pixel further down.
    f.output(line + line);
    const QImage image = f.image();
    savePng(image, QStringLiteral("terminal_view_fallback_glyphs"));
    const design::VirelPalette& dark = design::VirelPalette::dark();
    const QRgb red = dark.danger().rgb();
    const QRgb green = dark.success().rgb();
    const QRgb blue = 0xFF4DA3FF;
    struct Ink {
        const char* name;
        QRgb colour;
        int column;
        int span;
    };
    for (const Ink& ink : {Ink{"red", red, 0, 4}, Ink{"green", green, 4, 2}, Ink{"italic blue", blue, 7, 4},
                           Ink{"red again", red, 17, 2}}) {
        SCOPED_TRACE(ink.name);
        EXPECT_GT(ViewFixture::count(image, f.inner(0, ink.column, ink.span), ink.colour), 0);
    }
    // Columns 4 to 16, everything between the two red stretches. The second one starts at column
    // 17, so a longer span would count its ink.
    EXPECT_EQ(ViewFixture::count(image, f.cell(0, 4, 13), red), 0);
    EXPECT_EQ(ViewFixture::count(image, f.cell(0, 0, 4), green), 0);
    EXPECT_EQ(ViewFixture::count(image, f.cell(0, 6, 20), green), 0);
    EXPECT_EQ(ViewFixture::count(image, f.cell(0, 0, 7), blue), 0);
    // Columns 11 to 20, right after the blue stretch (7 + 4 = 11). Italic glyphs lean to the
    // right, so this is the side where they would spill over.
    EXPECT_EQ(ViewFixture::count(image, f.cell(0, 11, 10), blue), 0);
    // The accent and the emoji are drawn at all.
    EXPECT_GT(ViewFixture::count(image, f.inner(0, 12), dark.text().rgb()), 0);
    const QRect emoji = f.inner(0, 14, 2);
    // An emoji may bring colours of its own, so no ink colour is looked for. It is enough that not
    // all of the area still shows the ground.
    EXPECT_LT(ViewFixture::count(image, emoji, dark.background().rgb()), ViewFixture::area(emoji));
    const QRect first = f.cell(0, 0, 20);
    // At size 20 a line is 24 pixels high, a whole number, so the second row is an exact shift of
    // the first and the pixels can be equal. With a height such as 15.6 the rows could be rounded
    // differently.
    EXPECT_EQ(image.copy(first), image.copy(first.translated(0, f.cell(1, 0).top() - first.top())))
        << "the same line painted twice";

    const int small = ViewFixture::count(image, f.inner(0, 0, 4), red);
    f.view->setFontSize(30.0);
    const QImage larger = f.image();
    // From 20 to 30 pixels the glyphs grow 1.5 times each way, so their ink should grow to about
    // 2.25 times. Asking for more than 1.5 leaves room for smoothing, yet fails if the old glyphs
    // are drawn again. `inner()` asks the view anew and so covers the larger cells.
    EXPECT_GT(ViewFixture::count(larger, f.inner(0, 0, 4), red), small * 3 / 2);
}

// A fallback character that follows others of its script takes its glyph from the font the layout chose for
// them; it paints exactly as when it is the first one the view meets.
TEST(TerminalViewTest, FallbackCharacterPaintsTheSameAfterOthersOfItsScript) {
    struct Case {
        const char* script;
        const char* first;
        const char* next;
    };
    for (const Case& c : {Case{"Han", "\xe4\xb8\xad", "\xe6\x96\x87"}, Case{"Hangul", "\xed\x95\x9c", "\xea\xb8\x80"},
                          Case{"Hiragana", "\xe3\x81\x8b", "\xe3\x81\xaa"}}) {
        SCOPED_TRACE(c.script);
        // Each picture gets a view of its own: in `alone` the character is the first one met, in
        // `after` another of the same script was painted before it.
        ViewFixture alone(800, 432, 20.0);
        alone.output(QByteArray(c.next));
        ViewFixture after(800, 432, 20.0);
        after.output(QByteArray(c.first) + "\r\n" + c.next);
        // Only the two columns of the wide character are compared. The cursor stands after it in
        // column 2 and may look different in the two windows, since the second one takes the
        // focus.
        const QRect cell = alone.cell(0, 0, 2);
        const QImage expected = alone.image().copy(cell);
        // Without this check two blank pictures would compare equal and the test would pass with
        // no glyph drawn.
        EXPECT_LT(ViewFixture::count(expected, expected.rect(), design::VirelPalette::dark().background().rgb()),
                  ViewFixture::area(expected.rect()))
            << "drawn at all";
        // In `after` the character is on row 1, so the rectangle is moved down by the distance
        // between the rows.
        EXPECT_EQ(after.image().copy(cell.translated(0, after.cell(1, 0).top() - cell.top())), expected);
    }
}

TEST(TerminalViewTest, CursorIsABlockWithFocusHollowWithoutAndMutedOnceClosed) {
    ViewFixture f(800, 432, 20.0);
    f.output("ab");
    const QRect cursor = f.cell(0, 2);
    const QRgb accent = design::VirelPalette::dark().accent().rgb();
    EXPECT_EQ(f.view->cursorRect().topLeft(), f.view->cellRect(0, 2).toAlignedRect().topLeft());
    QImage image = f.image();
    // More than half of the cell in the accent colour means a filled block. The hollow cursor
    // below must have some accent pixels but fewer than half.
    EXPECT_GT(ViewFixture::count(image, cursor, accent), cursor.width() * cursor.height() / 2);

    f.view->clearFocus();
    ASSERT_TRUE(waitUntil([&] { return !f.view->hasFocus(); }));
    image = f.image();
    const int outline = ViewFixture::count(image, cursor, accent);
    EXPECT_GT(outline, 0);
    EXPECT_LT(outline, cursor.width() * cursor.height() / 2);

    // The focus is given back so that the cursor is a block again; the check for more than half in
    // the muted colour would not hold for an outline.
    f.view->setFocus();
    f.view->setTheme(TerminalTheme::fromPalette(design::VirelPalette::dark(), true));
    ASSERT_TRUE(waitUntil([&] { return f.view->hasFocus(); }));
    image = f.image();
    EXPECT_EQ(ViewFixture::count(image, cursor, accent), 0);
    EXPECT_GT(ViewFixture::count(image, cursor, design::VirelPalette::dark().textMuted().rgb()),
              cursor.width() * cursor.height() / 2);
}

TEST(TerminalViewTest, OutputRepaintsOncePerFrameNeverPerChunk) {
    ViewFixture f;
    // Showing the view has already painted it, so the test counts from here and not from zero.
    const quint64 paints = f.view->paintCount();
    for (int i = 0; i < 200; ++i) {
        f.model.write("line " + QByteArray::number(i) + "\r\n");
        // Gives the event loop a chance to paint after each chunk. Without it a view that repaints
        // per chunk could have its updates merged and go unnoticed.
        QCoreApplication::processEvents();
    }
    drainEvents();
    EXPECT_EQ(f.view->paintCount(), paints) << "nothing paints before the frame";
    EXPECT_EQ(f.frames.due.size(), 1u) << "one frame asked for, however many chunks";
    f.frames.run();
    EXPECT_EQ(f.view->paintCount(), paints + 1);
    // Damage on one row repaints that row (and the cursor's), not the screen.
    f.output("x");
    EXPECT_EQ(f.view->paintCount(), paints + 2);
}

// Counts the paints a widget receives.
class PaintCounter : public QObject {
  public:
    // Watches from outside as an event filter, so the widget needs no subclass.
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int paints = 0;

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        // False passes the event on, so the widget still paints itself.
        return false;
    }
};

TEST(TerminalViewTest, OutputRepaintsTheScrollBarOnlyWhenWhatItShowsChanges) {
    // The fixture keeps 1000 lines of scroll-back and shows 24 rows. The 1100 lines written next
    // exceed both together, so old lines are already being dropped and the bar's range no longer
    // grows.
    ViewFixture f;
    // The scroll-back full: more output moves nothing the bar shows.
    for (int i = 0; i < 1100; ++i) f.model.write("line " + QByteArray::number(i) + "\r\n");
    f.frames.run();
    // A hidden bar gets no paint events, and the count of zero below would then prove nothing.
    ASSERT_TRUE(f.view->scrollBar()->isVisible());
    PaintCounter bar(f.view->scrollBar());
    for (int i = 0; i < 5; ++i) f.output("more " + QByteArray::number(i) + "\r\n");
    EXPECT_EQ(bar.paints, 0) << "frames of output that leave the bar as it was";
    // Scrolled back, the bar moves and is painted.
    f.view->scrollLines(10);
    f.frames.run();
    EXPECT_GT(bar.paints, 0);
}

TEST(TerminalViewTest, OutputWrittenBeforeTheViewStillGetsFrames) {
    design::ThemeController theme{design::VirelAppearance::dark};
    TerminalModel model(80, 24, 100);
    TerminalSelection selection(model);
    // The handle writes its banner before any view exists: the model has signalled that damage already.
    model.write("banner\r\n");
    Frames frames;
    TerminalView::Options options;
    options.frameSchedule = frames.schedule();
    Host host;
    // The host is declared after the model, the selection and the frames, so it is destroyed
    // before them and takes the view along while they still exist.
    auto* view = new TerminalView(model, selection, &host, options);
    host.resize(400, 200);
    view->setGeometry(host.rect());
    host.show();
    // Runs the frames asked for while the view was set up and empties `due`, so the count below
    // covers only what the later write asks for.
    frames.run();
    model.write("later");
    EXPECT_EQ(frames.due.size(), 1u) << "later output asks for a frame";
    const quint64 paints = view->paintCount();
    frames.run();
    EXPECT_GT(view->paintCount(), paints);
}

TEST(TerminalViewTest, ScrolledBackTheViewStaysWhileOutputArrivesAndInputReturnsIt) {
    ViewFixture f;
    QByteArray lines;
    // Each line ends with a line break, so the cursor rests on a 101st, empty line. With 24 rows
    // on the screen, 77 lines have scrolled off.
    for (int i = 0; i < 100; ++i) lines += "n" + QByteArray::number(i) + "\r\n";
    f.output(lines);
    ASSERT_TRUE(f.view->isFollowingOutput());
    EXPECT_EQ(f.view->scrollBar()->maximum(), f.model.screenTop() - f.model.firstLine());
    EXPECT_EQ(f.view->scrollBar()->value(), f.view->scrollBar()->maximum());

    // An angle of 240 is two wheel notches of 120 each, and positive means backwards, so the view
    // moves up by twice `kWheelLines`.
    QWheelEvent wheel(QPointF(100, 100), f.view->mapToGlobal(QPointF(100, 100)), QPoint(), QPoint(0, 240), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(f.view, &wheel);
    EXPECT_FALSE(f.view->isFollowingOutput());
    const qint64 top = f.view->topLine();
    EXPECT_EQ(top, f.model.screenTop() - 2 * TerminalView::kWheelLines);
    // Two more lines move the bottom of the output down by two, but a view that was scrolled back
    // keeps its top line.
    f.output("more\r\nand more\r\n");
    EXPECT_EQ(f.view->topLine(), top);
    // `topLine()` uses the model's line numbers, while the bar counts from the oldest line kept,
    // so the two differ by `firstLine()`.
    EXPECT_EQ(f.view->scrollBar()->value(), top - f.model.firstLine());

    f.view->scrollBar()->setValue(0);
    EXPECT_EQ(f.view->topLine(), f.model.firstLine());
    QTest::keyClick(f.view, Qt::Key_A);
    EXPECT_EQ(f.sent, "a");
    EXPECT_TRUE(f.view->isFollowingOutput());
    EXPECT_EQ(f.view->topLine(), f.model.screenTop());
}

TEST(TerminalViewTest, ShiftPageKeysScrollTheScrollBackAndSendNothing) {
    ViewFixture f;
    QByteArray lines;
    for (int i = 0; i < 100; ++i) lines += "n" + QByteArray::number(i) + "\r\n";
    f.output(lines);
    const qint64 bottom = f.model.screenTop();
    const int page = f.model.rows();
    struct Case {
        const char* name;
        Qt::Key key;
        qint64 top;
    };
    // The cases run in order and each starts where the one before it stopped. Counted from the
    // first line kept, with 77 lines scrolled off and pages of 24, the top goes 53, 29, 53, 0 and
    // back to 77.
    const std::vector<Case> cases = {
        {"Shift+PageUp", Qt::Key_PageUp, bottom - page},
        {"Shift+PageUp again", Qt::Key_PageUp, bottom - 2 * page},
        {"Shift+PageDown", Qt::Key_PageDown, bottom - page},
        {"Shift+Home", Qt::Key_Home, f.model.firstLine()},
        {"Shift+End", Qt::Key_End, bottom},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        f.held = Qt::ShiftModifier;
        QTest::keyClick(f.view, c.key, Qt::ShiftModifier);
        f.held = Qt::NoModifier;
        EXPECT_EQ(f.view->topLine(), c.top);
        EXPECT_EQ(f.sent, QByteArray());
    }
    EXPECT_TRUE(f.view->isFollowingOutput());
    // Without Shift the keys are the shell's.
    QTest::keyClick(f.view, Qt::Key_PageUp);
    EXPECT_EQ(f.sent, "\x1b[5~");
}

TEST(TerminalViewTest, TextKeepsClearOfTheLeftEdge) {
    ViewFixture f(800, 432, 15.0);
    // Reverse video fills the cells with the text colour right up to their left edge, so a first
    // cell that began too early would show in the padding.
    f.output("\x1b[7mXXXX\x1b[0m");
    EXPECT_EQ(f.view->cellRect(0, 0).left(), TerminalView::kPadding);
    const QImage image = f.image();
    const QRgb reversed = design::VirelPalette::dark().text().rgb();
    EXPECT_EQ(ViewFixture::count(image, QRect(0, 0, TerminalView::kPadding, 18), reversed), 0)
        << "nothing is drawn in the padding";
    EXPECT_GT(ViewFixture::count(image, f.inner(0, 0), reversed), 0) << "the first cell is drawn after it";
    // A drag from the padding selects from the first column.
    const QPoint to = f.view->cellRect(0, 2).center().toPoint();
    QTest::mousePress(f.view, Qt::LeftButton, Qt::NoModifier, QPoint(1, 5));
    // Built by hand as Qt reports a drag: no button changed by this event, the left one held down.
    QMouseEvent move(QEvent::MouseMove, QPointF(to), f.view->mapToGlobal(QPointF(to)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(f.view, &move);
    QTest::mouseRelease(f.view, Qt::LeftButton, Qt::NoModifier, to);
    // The end cell belongs to the selection: columns 0 to 2 are three characters.
    EXPECT_EQ(f.selection.text(), QStringLiteral("XXX"));
}

TEST(TerminalViewTest, MouseSelectionCopyPasteAndSelectAll) {
    ViewFixture f(800, 432, 15.0);
    f.output("hello world\r\nsecond line");
    const QPoint from = f.view->cellRect(0, 0).center().toPoint();
    const QPoint to = f.view->cellRect(0, 4).center().toPoint();
    int taps = 0;
    f.view->setOnTap([&] { ++taps; });
    QTest::mousePress(f.view, Qt::LeftButton, Qt::NoModifier, from);
    QMouseEvent move(QEvent::MouseMove, QPointF(to), f.view->mapToGlobal(QPointF(to)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(f.view, &move);
    QTest::mouseRelease(f.view, Qt::LeftButton, Qt::NoModifier, to);
    EXPECT_EQ(f.selection.text(), QStringLiteral("hello"));
    EXPECT_EQ(taps, 0) << "a drag is no tap";

    EXPECT_EQ(f.primary, QStringLiteral("hello")) << "a mouse selection is the primary selection too";

    // Each shortcut key: what reaches the shell and what is selected afterwards. Ctrl+A and Ctrl+V are the
    // shell's (line start, quoted insert); the view's own keys take Shift as well.
    f.output("\x1b[?2004h");
    QClipboard* clipboard = QGuiApplication::clipboard();
    const QString screen = QStringLiteral("hello world\nsecond line");
    struct Case {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        QString clipboardBefore;
        QByteArray sent;
        // For a selection of the whole screen only the start of the text is compared, so whatever
        // follows the two lines does not matter.
        QString selected;  // empty: no selection
        QString clipboardAfter;
        bool withSelection = true;
    };
    const std::vector<Case> cases = {
        {"Ctrl+A", Qt::Key_A, Qt::ControlModifier, "clip", "\x01", "hello", "clip"},
        {"Ctrl+V", Qt::Key_V, Qt::ControlModifier, "clip", "\x16", "hello", "clip"},
        {"Ctrl+Shift+C", Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier, "clip", "", "hello", "hello"},
        {"Ctrl+Shift+A", Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier, "clip", "", screen, "clip"},
        // Pastes go through the model's paste, so the host's bracket mode applies; they drop the selection.
        {"Ctrl+Shift+V", Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier, "echo a\necho b",
         "\x1b[200~echo a\necho b\x1b[201~", "", "echo a\necho b"},
        {"Shift+Insert", Qt::Key_Insert, Qt::ShiftModifier, "x", "\x1b[200~x\x1b[201~", "", "x"},
        // Without a selection the copy leaves the clipboard alone.
        {"Ctrl+Shift+C without a selection", Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier, "kept", "", "", "kept",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from the same state, so none depends on what an earlier shortcut
        // selected or pasted. Columns 0 to 4 of the top line are "hello", both ends included.
        f.selection.clear();
        if (c.withSelection) {
            f.selection.begin(TerminalPoint{f.view->topLine(), 0});
            f.selection.extend(TerminalPoint{f.view->topLine(), 4});
        }
        clipboard->setText(c.clipboardBefore);
        f.sent.clear();
        f.held = c.mods;
        QTest::keyClick(f.view, c.key, c.mods);
        f.held = Qt::NoModifier;
        EXPECT_EQ(f.sent, c.sent);
        if (c.selected.isEmpty()) {
            EXPECT_FALSE(f.selection.isActive()) << f.selection.text().toStdString();
        } else if (c.selected == screen) {
            EXPECT_TRUE(f.selection.text().startsWith(screen)) << f.selection.text().toStdString();
        } else {
            EXPECT_EQ(f.selection.text(), c.selected);
        }
        EXPECT_EQ(clipboard->text(), c.clipboardAfter);
    }

    // A middle click pastes the primary selection by the same paste rules.
    f.output("\x1b[?2004l");
    f.sent.clear();
    // With bracket mode off, the line break \r\n goes out as a single \r, the byte Return sends.
    // In the bracketed pastes above, \n passes unchanged between the markers.
    f.primary = QStringLiteral("echo p\r\nls");
    QTest::mouseClick(f.view, Qt::MiddleButton, Qt::NoModifier, to);
    EXPECT_EQ(f.sent, "echo p\rls");
    EXPECT_EQ(taps, 0) << "a middle click is no tap";

    // A press and release with no move between them is a tap, and it drops the selection.
    QTest::mouseClick(f.view, Qt::LeftButton, Qt::NoModifier, from);
    EXPECT_EQ(taps, 1);
    EXPECT_FALSE(f.selection.isActive());
}

TEST(TerminalViewTest, RealKeyEventsReachTheShell) {
    ViewFixture f;
    // Qt would normally use Tab to move the focus to another widget; here it has to arrive as a
    // byte.
    QTest::keyClick(f.view, Qt::Key_Tab);
    EXPECT_TRUE(f.view->hasFocus()) << "Tab stays in the terminal";
    QTest::keyClick(f.view, Qt::Key_Escape);
    f.held = Qt::ControlModifier;
    QTest::keyClick(f.view, Qt::Key_C, Qt::ControlModifier);
    f.held = Qt::NoModifier;
    QTest::keyClicks(f.view, QStringLiteral("ls -l"));
    QTest::keyClick(f.view, Qt::Key_Return);
    // Ctrl with a letter sends the letter's place in the alphabet: C is the third, so \x03. By the
    // same rule Ctrl+W below is \x17, which is 23.
    EXPECT_EQ(f.sent, "\t\x1b\x03ls -l\r");

    // The terminal's keys come before the window's shortcuts.
    int fired = 0;
    auto* shortcut = new QShortcut(QKeySequence(QStringLiteral("Ctrl+W")), &f.host);
    QObject::connect(shortcut, &QShortcut::activated, [&] { ++fired; });
    f.held = Qt::ControlModifier;
    // Before Qt matches a shortcut it offers the key to the focused widget as a ShortcutOverride
    // event. A widget that accepts it receives an ordinary key press and the window's shortcut
    // does not fire.
    QTest::keyClick(f.view, Qt::Key_W, Qt::ControlModifier);
    EXPECT_EQ(fired, 0);
    EXPECT_TRUE(f.sent.endsWith("\x17"));
}

TEST(TerminalViewTest, InputMethodCompositionAndCommit) {
    ViewFixture f(800, 432, 20.0);
    // Two characters put the cursor in column 2, where the composition and the candidate window
    // are expected below.
    f.output("$ ");
    {
        // An event with preedit text and no commit string: the text is only shown, and nothing may
        // go to the shell yet.
        QInputMethodEvent composing(QStringLiteral("zhong"), {});
        QCoreApplication::sendEvent(f.view, &composing);
    }
    EXPECT_TRUE(f.view->isComposing());
    EXPECT_EQ(f.view->preedit(), QStringLiteral("zhong"));
    EXPECT_EQ(f.sent, QByteArray());
    // While composing, keys stay with the input method.
    QTest::keyClick(f.view, Qt::Key_Return);
    QTest::keyClick(f.view, Qt::Key_Escape);
    EXPECT_EQ(f.sent, QByteArray());
    // The candidate window goes to the cursor cell.
    const QRect cursor = f.view->cursorRect();
    EXPECT_EQ(cursor.topLeft(), f.view->cellRect(0, 2).toAlignedRect().topLeft());
    EXPECT_EQ(f.view->inputMethodQuery(Qt::ImCursorRectangle).toRectF().toAlignedRect(), cursor);
    EXPECT_TRUE(f.view->inputMethodQuery(Qt::ImEnabled).toBool());
    EXPECT_TRUE(f.view->testAttribute(Qt::WA_InputMethodEnabled));
    const QImage image = f.image();
    // The five letters of the composition take columns 2 to 6. They are not in the model, as only
    // the view knows them until the commit.
    EXPECT_GT(ViewFixture::count(image, f.cell(0, 2, 5), design::VirelPalette::dark().text().rgb()), 5)
        << "the composition is drawn at the cursor";
    savePng(image, QStringLiteral("terminal_view_preedit"));

    // A default event has an empty preedit, so this one ends the composition and delivers the text
    // together. The one character reaches the shell as its three UTF-8 bytes.
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("中"));
    QCoreApplication::sendEvent(f.view, &commit);
    EXPECT_FALSE(f.view->isComposing());
    EXPECT_EQ(f.sent, "\xe4\xb8\xad");
}

}  // namespace
}  // namespace virel::test
