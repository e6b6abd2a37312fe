// The shared block of texts: which texts share a block, that each text reads back as textFromUtf8 makes it, and
// that the block's references add up when a row hands out fewer texts than it reserved.

#include "app/data/adapters/db/db_cell_builder.h"
#include "app/core/text/utf8_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace virel {
namespace {

constexpr qsizetype kBlock = DbTextBlock::kBlockUnits;

struct Row {
    std::vector<std::string> texts;
    int reserved;  // at least texts.size(): more when the row is cut short
};

struct Case {
    const char* name;
    std::vector<Row> rows;
    std::vector<int> blocks;  // for each text handed out, in order: which block it is in (counted from 0)
};

std::string bytes(qsizetype n, char c = 'a') { return std::string(size_t(n), c); }

// The block a text's data lies in (its reference count with it).
const QArrayData* blockOf(const QString& s) { return const_cast<QString&>(s).data_ptr().d_ptr(); }

std::string repeated(const std::string& piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

// Each text takes its size and one NUL.
const Case kCases[] = {
    {"rows filling a block exactly stay in it, the next starts another",
     {{{bytes(kBlock - 100)}, 1}, {{bytes(98)}, 1}, {{"x"}, 1}},
     {0, 0, 1}},
    {"a row one unit too long for the rest starts another block",
     {{{bytes(kBlock - 100)}, 1}, {{bytes(99)}, 1}},
     {0, 1}},
    {"a row longer than a block gets one of its own, and the next row another",
     {{{"a"}, 1}, {{bytes(kBlock), "b"}, 2}, {{"c"}, 1}},
     {0, 1, 1, 2}},
    {"a text takes the units it decodes to, not its bytes",
     {{{repeated("\xe6\x96\x87", 1300)}, 1}, {{bytes(kBlock - 1301 - 1)}, 1}, {{"x"}, 1}},
     {0, 0, 1}},
    {"a row cut short keeps its block's references right",
     {{{"first", "second"}, 4}, {{}, 3}, {{"third"}, 1}, {{bytes(kBlock)}, 2}, {{"last"}, 1}},
     {0, 0, 0, 1, 1}},
};

TEST(DbTextBlockTest, TextsShareTheirBlocksAndOutliveThem) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        std::vector<QString> kept;
        {
            DbTextBlock block;
            for (const Row& row : c.rows) {
                qsizetype size = 0;
                for (const std::string& t : row.texts) size += qsizetype(t.size());
                // A cut-short row reserves for texts it never hands out, of some length each.
                block.reserve(size + 10 * (row.reserved - qsizetype(row.texts.size())), row.reserved);
                for (const std::string& t : row.texts) kept.push_back(block.take(t.data(), qsizetype(t.size())));
            }
        }
        ASSERT_EQ(kept.size(), c.blocks.size());
        std::vector<const void*> seen;
        size_t k = 0;
        for (const Row& row : c.rows) {
            for (const std::string& t : row.texts) {
                const QString& s = kept[k];
                EXPECT_EQ(s, textFromUtf8(t.data(), qsizetype(t.size()))) << "text " << k;
                EXPECT_EQ(s.utf16()[s.size()], u'\0') << "text " << k;
                const void* block = blockOf(s);
                if (size_t(c.blocks[k]) == seen.size()) seen.push_back(block);
                ASSERT_LT(size_t(c.blocks[k]), seen.size()) << "text " << k;
                EXPECT_EQ(block, seen[size_t(c.blocks[k])]) << "text " << k;
                ++k;
            }
        }
        // The texts alone hold their blocks now: one reference each, none left over from a cut-short row.
        for (size_t i = 0; i < kept.size(); ++i) {
            qsizetype sharing = 0;
            for (const QString& other : kept) sharing += blockOf(other) == blockOf(kept[i]);
            EXPECT_EQ(blockOf(kept[i])->ref_.loadRelaxed(), sharing) << "text " << i;
        }
    }
}

}  // namespace
}  // namespace virel
