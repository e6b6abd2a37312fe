// What the terminal sends to the host: pastes, keys, typed text, and answers to the host's queries.

#include "virel_terminal/src/terminal_model.h"

#include <gtest/gtest.h>

namespace virel::test {
namespace {

// A model whose input for the host is collected, one entry per operation.
struct Sent {
    // The handler captures this, so a Sent must stay where it was built. It is set in the
    // constructor body, when chunks already exists, although chunks is declared after model.
    Sent() : model(80, 24, 500) {
        model.setOutputHandler([this](const QByteArray& bytes) { chunks.push_back(bytes); });
    }
    // Joins the entries for tests that care about the bytes and not about how they were split;
    // chunks itself shows the split.
    QByteArray all() const {
        QByteArray joined;
        for (const QByteArray& c : chunks) joined += c;
        return joined;
    }
    TerminalModel model;
    std::vector<QByteArray> chunks;
};

// With bracketed set, the host turns on mode 2004 before the paste. sent is the whole expected
// output, markers included, and empty when nothing may go out.
struct PasteCase {
    const char* name;
    bool bracketed;
    QString text;
    QByteArray sent;
};

TEST(TerminalModelInputTest, PasteCapsNormalisesAndFramesByMode) {
    const QString tenThousand(10000, u'x');
    // 8191 + 2 = 8193 UTF-16 units: a cut at 8192 falls inside the surrogate pair, and half a pair
    // has no UTF-8 form, so 8191 characters remain.
    const QString emojiAtTheCut = QString(8191, u'y') + QStringLiteral("\U0001F600");
    // The limit counts UTF-16 units, not bytes: 8190 letters and one emoji are 8192 units but 8194
    // bytes. The two 6-byte markers come on top, so a full framed paste is 8204 bytes. CR LF
    // counts as one line end, sent as CR with the mode off and as LF with it on. Losing its ESC
    // turns an end marker into the plain text "[201~". DEL and U+00A0 lie just outside the removed
    // ranges and stay. In the C1 case the literal is split before "d", which the hex escape would
    // otherwise swallow.
    const std::vector<PasteCase> cases = {
        {"empty", false, QString(), QByteArray()},
        {"empty, mode on", true, QString(), QByteArray()},
        {"line feed becomes CR", false, QStringLiteral("ls -la\n"), "ls -la\r"},
        {"CR LF and CR", false, QStringLiteral("a\r\nb\rc\nd"), "a\rb\rc\rd"},
        {"mode on keeps LF", true, QStringLiteral("a\r\nb\rc\n"), "\x1b[200~a\nb\nc\n\x1b[201~"},
        {"UTF-8", false, QStringLiteral("中文\n"), "\xe4\xb8\xad\xe6\x96\x87\r"},
        {"10000 to 8192", false, tenThousand, QByteArray(8192, 'x')},
        {"10000 to 8192, mode on", true, tenThousand, "\x1b[200~" + QByteArray(8192, 'x') + "\x1b[201~"},
        {"a cut pair loses its high half", false, emojiAtTheCut, QByteArray(8191, 'y')},
        {"CR LF across the cut", false, QString(8191, u'z') + QStringLiteral("\r\n"), QByteArray(8191, 'z') + "\r"},
        {"a whole pair at the cut stays", false, QString(8190, u'y') + QStringLiteral("\U0001F600z"),
         QByteArray(8190, 'y') + "\xf0\x9f\x98\x80"},
        // A clipboard text cannot end the bracket early or send controls of its own.
        {"end marker inside, mode on", true, QStringLiteral("\x1b[201~rm -rf ~\r"),
         "\x1b[200~[201~rm -rf ~\n\x1b[201~"},
        {"end marker inside, mode off", false, QStringLiteral("\x1b[201~rm -rf ~\r"), "[201~rm -rf ~\r"},
        {"C0 but tab and LF, mode on", true, QStringLiteral("a\x01\x03\x08\tb\x0b\x0c\x1a\x7f\n"),
         "\x1b[200~a\tb\x7f\n\x1b[201~"},
        {"C1 controls", false, QStringLiteral("a\u009b31mb\u0085c\u00a0d"),
         "a31mbc\xc2\xa0"
         "d"},
        {"NUL", false, QStringLiteral("a") + QChar(u'\0') + QStringLiteral("b"), "ab"},
        {"only controls send nothing", true, QStringLiteral("\x1b\x1b\x07"), QByteArray()},
    };
    for (const PasteCase& c : cases) {
        SCOPED_TRACE(c.name);
        Sent sent;
        // Must come before the paste, which is framed by the mode in force when it is called.
        if (c.bracketed) sent.model.write("\x1b[?2004h");
        sent.model.paste(c.text);
        EXPECT_EQ(sent.all(), c.sent);
        // Zero is allowed too, for pastes with nothing left to send. Joined output alone would not
        // show a paste split over several writes.
        EXPECT_LE(sent.chunks.size(), 1u) << "one write per paste";
    }
}

// The line feed tells the modes apart: with the mode still on it would stay LF between markers,
// and here it becomes a bare CR.
TEST(TerminalModelInputTest, BracketedModeFollowsTheHost) {
    Sent sent;
    sent.model.write("\x1b[?2004h");
    sent.model.write("\x1b[?2004l");
    sent.model.paste(QStringLiteral("x\n"));
    EXPECT_EQ(sent.all(), "x\r");
}

// consumed is what keyInput returns. False goes with no bytes sent: the key is left for the text
// input path, which would otherwise type it a second time.
struct KeyCase {
    TerminalKey key;
    bool ctrl, alt, shift;
    bool consumed;
    QByteArray sent;
};

TEST(TerminalModelInputTest, KeyTable) {
    // Ctrl keeps the low five bits of the character: C is 0x43 and gives 0x03, "[" is 0x5b and
    // gives ESC, space gives NUL. Alt puts ESC in front, so Ctrl+Alt+B is ESC 0x02. On a cursor
    // key the modifier is a parameter, 1 + 4 for Ctrl, hence "1;5D". Shift alone does not make a
    // printable key consumed. The NUL entry is built with a length because a literal would end at
    // the NUL and compare as empty.
    const std::vector<KeyCase> cases = {
        {TerminalKey::enter, false, false, false, true, "\r"},
        {TerminalKey::numpadEnter, false, false, false, true, "\r"},
        {TerminalKey::tab, false, false, false, true, "\t"},
        {TerminalKey::tab, false, false, true, true, "\x1b[Z"},
        {TerminalKey::backspace, false, false, false, true, "\x7f"},
        {TerminalKey::escape, false, false, false, true, "\x1b"},
        {TerminalKey::up, false, false, false, true, "\x1b[A"},
        {TerminalKey::left, true, false, false, true, "\x1b[1;5D"},
        {TerminalKey::home, false, false, false, true, "\x1b[H"},
        {TerminalKey::del, false, false, false, true, "\x1b[3~"},
        {TerminalKey::pageDown, false, false, false, true, "\x1b[6~"},
        {TerminalKey::f1, false, false, false, true, "\x1bOP"},
        {TerminalKey::f5, false, false, false, true, "\x1b[15~"},
        {TerminalKey::f12, false, false, false, true, "\x1b[24~"},
        {TerminalKey::keyC, true, false, false, true, "\x03"},
        {TerminalKey::keyD, true, false, false, true, "\x04"},
        {TerminalKey::keyI, true, false, false, true, "\x09"},
        {TerminalKey::bracketLeft, true, false, false, true, "\x1b"},
        {TerminalKey::space, true, false, false, true, QByteArray(1, '\0')},
        {TerminalKey::keyX, false, true, false, true, "\x1bx"},
        {TerminalKey::keyX, false, true, true, true, "\x1bX"},
        {TerminalKey::keyB, true, true, false, true, "\x1b\x02"},
        {TerminalKey::keyA, false, false, false, false, ""},
        {TerminalKey::keyA, false, false, true, false, ""},
        {TerminalKey::space, false, false, false, false, ""},
        {TerminalKey::digit1, false, false, true, false, ""},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.key));
        // A new model for each key, so no output or mode is left from the one before.
        Sent sent;
        EXPECT_EQ(sent.model.keyInput(c.key, c.ctrl, c.alt, c.shift), c.consumed);
        EXPECT_EQ(sent.all(), c.sent);
    }
}

// Mode 1 changes the introducer from ESC [ to ESC O; the final letter stays the same.
TEST(TerminalModelInputTest, CursorKeysFollowApplicationMode) {
    Sent sent;
    sent.model.write("\x1b[?1h");
    sent.model.keyInput(TerminalKey::up, false, false, false);
    EXPECT_EQ(sent.all(), "\x1bOA");
}

// Upper and lower case name the same key, since Shift is passed to keyInput separately. Text that
// is not exactly one character with a key of its own gives nullopt, and so does "!", though many
// layouts type it with Shift+1.
TEST(TerminalModelInputTest, CharactersNameTheirKeys) {
    EXPECT_EQ(terminalKeyForCharacter(QStringLiteral("a")), TerminalKey::keyA);
    EXPECT_EQ(terminalKeyForCharacter(QStringLiteral("A")), TerminalKey::keyA);
    EXPECT_EQ(terminalKeyForCharacter(QStringLiteral("7")), TerminalKey::digit7);
    EXPECT_EQ(terminalKeyForCharacter(QStringLiteral("\t")), TerminalKey::tab);
    EXPECT_EQ(terminalKeyForCharacter(QStringLiteral(" ")), TerminalKey::space);
    EXPECT_EQ(terminalKeyForCharacter(QStringLiteral("[")), TerminalKey::bracketLeft);
    EXPECT_EQ(terminalKeyForCharacter(QStringLiteral("中")), std::nullopt);
    EXPECT_EQ(terminalKeyForCharacter(QStringLiteral("ab")), std::nullopt);
    EXPECT_EQ(terminalKeyForCharacter(QStringLiteral("!")), std::nullopt);
    EXPECT_EQ(terminalKeyForQtKey(Qt::Key_Return), TerminalKey::enter);
    // The second argument says that the key is on the numeric pad: it turns Key_5 into numpad5
    // rather than digit5.
    EXPECT_EQ(terminalKeyForQtKey(Qt::Key_Enter, true), TerminalKey::numpadEnter);
    EXPECT_EQ(terminalKeyForQtKey(Qt::Key_5, true), TerminalKey::numpad5);
    EXPECT_EQ(terminalKeyForQtKey(Qt::Key_F12), TerminalKey::f12);
    EXPECT_EQ(terminalKeyForQtKey(Qt::Key_Q), TerminalKey::keyQ);
    // A modifier pressed alone names no key.
    EXPECT_EQ(terminalKeyForQtKey(Qt::Key_Shift), std::nullopt);
}

// Typed text goes out as UTF-8, and the tab inside it stays one byte.
TEST(TerminalModelInputTest, TextIsTypedUnchanged) {
    Sent sent;
    sent.model.textInput(QStringLiteral("echo 中文\t!"));
    EXPECT_EQ(sent.all(), "echo \xe4\xb8\xad\xe6\x96\x87\t!");
}

// An empty answer means that the host must hear nothing at all.
struct AnswerCase {
    const char* name;
    QByteArray query;
    QByteArray answer;
};

// Only libvterm's own answers reach the host: clipboard, colour and window queries get none, so a program
// cannot read the clipboard or the window title back through the terminal.
TEST(TerminalModelInputTest, AnswersOnlyLibvtermsOwnQueries) {
    // The OSC queries end in BEL or in ESC \, and both endings are covered. The title report sets
    // a title first, so that a reply would have something to carry. The cursor report counts from
    // 1, as the move before it does: going to 5;7 is answered with 5;7.
    const std::vector<AnswerCase> cases = {
        {"OSC 52 read", "\x1b]52;c;?\x07", ""},
        {"OSC 52 write", "\x1b]52;c;aGVsbG8=\x1b\\", ""},
        {"OSC 10 query", "\x1b]10;?\x07", ""},
        {"OSC 11 query", "\x1b]11;?\x1b\\", ""},
        {"OSC 4 query", "\x1b]4;1;?\x07", ""},
        {"title report", "\x1b]2;secret\x07\x1b[21t", ""},
        {"icon report", "\x1b[20t", ""},
        {"device attributes", "\x1b[c", "\x1b[?1;2c"},
        {"secondary device attributes", "\x1b[>c", "\x1b[>0;100;0c"},
        {"cursor report", "\x1b[5;7H\x1b[6n", "\x1b[5;7R"},
        {"status report", "\x1b[5n", "\x1b[0n"},
    };
    for (const AnswerCase& c : cases) {
        SCOPED_TRACE(c.name);
        Sent sent;
        // The query comes in as host output, and an answer would leave through the same handler as
        // keys and pastes, so all() catches either.
        sent.model.write(c.query);
        EXPECT_EQ(sent.all(), c.answer);
    }
}

}  // namespace
}  // namespace virel::test
