// The guard in front of libvterm, checked against libvterm's own parser: every byte sequence libvterm reads as
// a control sequence is seen and bounded, repeats are taken out, and the decoder only gets well-formed UTF-8.

#include "virel_terminal/src/terminal_feed_guard.h"

#include <gtest/gtest.h>
#include <vterm.h>

#include <string>
#include <vector>

namespace virel::test {
namespace {

// libvterm's parser alone, recording the control sequences it dispatches and the text it passes on.
class ParserProbe {
  public:
    explicit ParserProbe(bool utf8) : utf8_(utf8), vt_(vterm_new(24, 80)) {
        vterm_set_utf8(vt_, utf8 ? 1 : 0);
        static const VTermParserCallbacks callbacks = [] {
            VTermParserCallbacks c{};
            c.text = &ParserProbe::onText;
            c.csi = &ParserProbe::onCsi;
            return c;
        }();
        vterm_parser_set_callbacks(vt_, &callbacks, this);
    }
    ~ParserProbe() { vterm_free(vt_); }
    ParserProbe(const ParserProbe&) = delete;
    ParserProbe& operator=(const ParserProbe&) = delete;

    void write(QByteArrayView bytes) { vterm_input_write(vt_, bytes.data(), static_cast<size_t>(bytes.size())); }

    struct Csi {
        int parameters;
        char command;
        bool plain;  // no leader, no intermediate
    };
    std::vector<Csi> sequences;
    QByteArray text;

  private:
    // As libvterm's own text handling, up to the next control.
    static int onText(const char* bytes, size_t length, void* user) {
        auto* self = static_cast<ParserProbe*>(user);
        size_t n = 0;
        for (; n < length; ++n) {
            const auto b = static_cast<unsigned char>(bytes[n]);
            if (b < 0x20 || b == 0x7f || (!self->utf8_ && b >= 0x80 && b < 0xa0)) break;
        }
        self->text.append(bytes, static_cast<qsizetype>(n));
        return static_cast<int>(n);
    }
    static int onCsi(const char* leader, const long[], int count, const char* intermediate, char command, void* user) {
        static_cast<ParserProbe*>(user)->sequences.push_back({count, command, !leader && !intermediate});
        return 1;
    }
    bool utf8_;
    VTerm* vt_;
};

// The guard's output into a probe, with the repeats it took out.
struct Guarded {
    explicit Guarded(bool utf8) : guard(utf8), probe(utf8) {}
    void write(QByteArrayView bytes) {
        guard.apply(bytes, {[this](QByteArrayView piece) {
                                handedOn.append(piece);
                                probe.write(piece);
                            },
                            [this](int count) { repeats.push_back(count); },
                            [this] { restoredAfter.push_back(handedOn.size()); }});
    }
    TerminalFeedGuard guard;
    ParserProbe probe;
    QByteArray handedOn;
    std::vector<int> repeats;
    // How many bytes had been handed on at each cursor restore reported.
    std::vector<qsizetype> restoredAfter;
};

// The input through a fresh guard in two writes, cut at every byte in turn: each outcome goes to check.
template <typename Check>
void forEveryCut(bool utf8, const QByteArray& input, Check check) {
    for (qsizetype cut = 0; cut <= input.size(); ++cut) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        Guarded guarded(utf8);
        guarded.write(input.left(cut));
        guarded.write(input.mid(cut));
        check(guarded);
    }
}

QByteArray bytes(std::string_view s) { return QByteArray(s.data(), static_cast<qsizetype>(s.size())); }

struct CsiForm {
    const char* name;
    bool utf8;
    QByteArray opener;
};

// Ways into a control sequence that libvterm 0.1.4 takes; the escape stays open over bytes it does not know.
const std::vector<CsiForm>& csiForms() {
    using namespace std::string_view_literals;
    static const std::vector<CsiForm> forms = {
        {"ESC [", true, "\x1b["},
        {"ESC, a byte above ASCII, [", true, "\x1b\x80["},
        {"ESC, a UTF-8 character, [", true, "\x1b\xc3\xa9["},
        {"ESC DEL [", true, "\x1b\x7f["},
        {"ESC NUL [", true, bytes("\x1b\0["sv)},
        {"ESC, a line feed, [", true, "\x1b\n["},
        {"ESC, an intermediate, [", true, "\x1b ["},
        {"ESC after ESC (", true, "\x1b(\x1b["},
        {"ESC ESC [", true, "\x1b\x1b["},
        {"inside an OSC string", true, "\x1b]0;title\x1b["},
        {"inside a DCS string", true, "\x1bPq\x1b["},
        {"restarted inside a sequence", true, "\x1b[1;2\x1b["},
        {"after a cancelled one", true, "\x1b[1;2\x18\x1b["},
        {"after ESC X", true, "\x1bX\x1b["},
        {"8-bit CSI", false, "\x9b"},
        {"ESC, 8-bit CSI, [", false, "\x1b\x9b["},
        {"8-bit CSI after an OSC ended by 8-bit ST", false,
         "\x9d"
         "0;t\x9c\x9b"},
        {"8-bit CSI after a DCS", false, "\x90q\x07\x9b"},
    };
    return forms;
}

TEST(TerminalFeedGuardTest, TheTableHoldsWaysLibvtermReadsAsAControlSequence) {
    for (const CsiForm& form : csiForms()) {
        SCOPED_TRACE(form.name);
        ParserProbe probe(form.utf8);
        probe.write(form.opener + "1;2;3m");
        ASSERT_FALSE(probe.sequences.empty());
        EXPECT_EQ(probe.sequences.back().parameters, 3);
        EXPECT_EQ(probe.sequences.back().command, 'm');
    }
}

// libvterm 0.1.4 writes past its 16 parameters; through the guard no sequence reaches it with more, however it
// was opened and wherever the writes are cut, and the text after it shows.
TEST(TerminalFeedGuardTest, NoControlSequenceReachesLibvtermWithMoreThanSixteenParameters) {
    for (const CsiForm& form : csiForms()) {
        for (const QByteArray& body :
             {QByteArray(40, ';'), QByteArray(17, ':') + "2", QByteArray("1;2;3;4;5;6;7;8;9;1;2;3;4;5;6;7;8")}) {
            SCOPED_TRACE(std::string(form.name) + ", " + body.toStdString());
            forEveryCut(form.utf8, form.opener + body + "mA", [](const Guarded& guarded) {
                for (const ParserProbe::Csi& csi : guarded.probe.sequences) {
                    EXPECT_LE(csi.parameters, TerminalFeedGuard::kMaxParameters);
                    EXPECT_NE(csi.command, 'm');
                }
                EXPECT_TRUE(guarded.probe.text.endsWith('A'));
                EXPECT_FALSE(guarded.probe.text.contains('m'));
            });
        }
    }
    // Without UTF-8, the 8-bit CSI that ends a cancelled sequence opens the next one, as libvterm reads it (the
    // table above cannot hold it: libvterm alone would write past its parameters on the first).
    forEveryCut(false, "\x9b" + QByteArray(20, ';') + "\x9b" + QByteArray(40, ';') + "mA", [](const Guarded& guarded) {
        for (const ParserProbe::Csi& csi : guarded.probe.sequences) {
            EXPECT_LE(csi.parameters, TerminalFeedGuard::kMaxParameters);
        }
        EXPECT_TRUE(guarded.probe.text.endsWith('A'));
        EXPECT_FALSE(guarded.probe.text.contains('m'));
    });
    // Sixteen parameters pass unchanged.
    Guarded guarded(true);
    const QByteArray sixteen = "\x1b[1;2;3;4;5;6;7;8;9;1;2;3;4;5;6;31m";
    guarded.write(sixteen);
    EXPECT_EQ(guarded.handedOn, sixteen);
    ASSERT_EQ(guarded.probe.sequences.size(), 1u);
    EXPECT_EQ(guarded.probe.sequences[0].parameters, 16);
}

// Runs of text are passed over many bytes at a time: a sequence is still seen wherever it starts in the run, after
// bytes close to the ones that open one (EM beside CAN, SUB and ESC; without UTF-8, the byte after the C1 range).
TEST(TerminalFeedGuardTest, ASequenceIsSeenWhereverItStartsInARunOfText) {
    const QByteArray utf8Text = "ab\x19\xc3\xa9 cd\x07\xe4\xb8\xadxyz\x7f\x17q";
    const QByteArray eightBitText = "ab\x19\xa0 cd\x07\xff\xc3xyz\x7f\x17q\x1c";
    for (const CsiForm& form : csiForms()) {
        const QByteArray& text = form.utf8 ? utf8Text : eightBitText;
        for (qsizetype start = 0; start <= text.size(); ++start) {
            SCOPED_TRACE(std::string(form.name) + ", after " + std::to_string(start) + " bytes of text");
            Guarded guarded(form.utf8);
            guarded.write(text.left(start) + form.opener + QByteArray(40, ';') + "mA" + text + "\x1b[3bz");
            for (const ParserProbe::Csi& csi : guarded.probe.sequences) {
                EXPECT_LE(csi.parameters, TerminalFeedGuard::kMaxParameters);
                EXPECT_NE(csi.command, 'm');
                EXPECT_FALSE(csi.command == 'b' && csi.plain);
            }
            EXPECT_EQ(guarded.repeats, std::vector<int>{3});
            EXPECT_TRUE(guarded.probe.text.endsWith('z'));
        }
    }
}

// libvterm's repeat never ends after a zero-width glyph or before any glyph: no repeat reaches it; the guard
// hands each one to its caller, with its count, in its place.
TEST(TerminalFeedGuardTest, RepeatsAreTakenOutOfTheStream) {
    struct Case {
        const char* name;
        QByteArray input;
        std::vector<int> repeats;
        QByteArray text;
    };
    const std::vector<Case> cases = {
        {"count", "a\x1b[3bz", {3}, "az"},
        {"no count", "a\x1b[bz", {1}, "az"},
        {"zero", "a\x1b[0bz", {1}, "az"},
        {"huge", "a\x1b[99999999999bz", {TerminalFeedGuard::kMaxRepeatCount}, "az"},
        {"sub-parameters", "a\x1b[2:5bz", {2}, "az"},
        {"opened by ESC and a high byte", "a\x1b\xc3\xa9[4bz", {4}, "az"},
        {"two", "\x1b[2b\x1b[5b", {2, 5}, ""},
        {"with a leader it is no repeat", "a\x1b[?3bz", {}, "az"},
        {"with an intermediate it is no repeat", "a\x1b[3 bz", {}, "az"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        forEveryCut(true, c.input, [&c](const Guarded& guarded) {
            EXPECT_EQ(guarded.repeats, c.repeats);
            EXPECT_EQ(guarded.probe.text, c.text);
            for (const ParserProbe::Csi& csi : guarded.probe.sequences) {
                EXPECT_FALSE(csi.command == 'b' && csi.plain) << c.name;
            }
        });
    }
}

// libvterm restores a saved cursor (DECRC) without bringing it onto a screen that shrank since: the caller
// hears of every restore right after its last byte went to libvterm, and of nothing else.
TEST(TerminalFeedGuardTest, CursorRestoresAreReportedRightAfterTheyAreHandedOn) {
    struct Case {
        const char* name;
        QByteArray input;
        std::vector<qsizetype> restoredAfter;
    };
    // ESC is written \033 and CAN \030 here, so that ESC 8 reads as \0338.
    const std::vector<Case> cases = {
        {"ESC 8", "ab\0338cd", {4}},
        {"two", "\0338\0338", {2, 4}},
        {"after ESC ESC", "\033\0338", {3}},
        {"ending an OSC string", "\033]0;t\0338x", {7}},
        {"restarting a control sequence", "\033[1;\0338", {6}},
        {"the alignment test ESC # 8 is none", "\033#8", {}},
        {"a character set ESC ( 8 is none", "\033(8", {}},
        {"a parameter 8 is none", "\033[8m8", {}},
        {"text 8 is none", "8\0308", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        forEveryCut(true, c.input, [&c](const Guarded& guarded) {
            EXPECT_EQ(guarded.restoredAfter, c.restoredAfter);
            EXPECT_EQ(guarded.handedOn, c.input);
        });
    }
}

// libvterm's decoder writes a code point past its array when a character left incomplete before a control, or
// at the end of a write, is followed by one byte of text: it only ever gets well-formed UTF-8.
TEST(TerminalFeedGuardTest, LibvtermGetsWellFormedUtf8Only) {
    struct Case {
        const char* name;
        std::vector<QByteArray> writes;
        QByteArray handedOn;
    };
    const std::vector<Case> cases = {
        {"incomplete before a control", {"\xe2\x82\ra"}, "\xef\xbf\xbd\ra"},
        {"incomplete before a sequence", {"\xe2\x1b[mb"}, "\xef\xbf\xbd\x1b[mb"},
        {"a lead byte no character starts, at the end of a write",
         {"x\xc0", "a"},
         "x\xef\xbf\xbd"
         "a"},
        {"a five-byte lead",
         {"\xf8\x88\x80\x80\x80", "a"},
         "\xef\xbf\xbd"
         "a"},
        {"a surrogate", {"\xed\xa0\x80z"}, "\xef\xbf\xbdz"},
        {"a character cut between writes waits for its rest",
         {"a\xe4\xb8",
          "\xad"
          "b"},
         "a\xe4\xb8\xad"
         "b"},
        {"well-formed stays", {"\xe4\xb8\x80\x1b[1m\xf0\x9f\x98\x80"}, "\xe4\xb8\x80\x1b[1m\xf0\x9f\x98\x80"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Guarded guarded(true);
        for (const QByteArray& w : c.writes) guarded.write(w);
        EXPECT_EQ(guarded.handedOn, c.handedOn);
        EXPECT_TRUE(QByteArrayView(guarded.handedOn).isValidUtf8());
    }
}

}  // namespace
}  // namespace virel::test
