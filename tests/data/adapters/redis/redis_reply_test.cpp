/*
 * Runs textOrBytes over valid and invalid UTF-8 and expects a QString for the first and an
 * untouched QByteArray for the second.
 */
#include "app/data/adapters/redis/redis_reply.h"

#include <QByteArray>

#include <gtest/gtest.h>

namespace virel {
namespace {

TEST(RedisReplyTest, BulkStringsAreTextOnlyWhenTheyAreUtf8) {
    const struct {
        QByteArray bytes;
        bool text;
    } rows[] = {
        {"", true},
        {"plain", true},
        {QByteArray("a\0b", 3), true},
        {"\xe4\xb8\xad\xe6\x96\x87", true},  // 中文
        {"\xef\xbb\xbf"
         "bom",
         true},  // a leading byte-order mark is kept, not eaten
        {"\xff\xfe", false},
        {"\xc3", false},          // cut short
        {"\xc0\xaf", false},      // overlong slash
        {"\xed\xa0\x80", false},  // a surrogate
        {QByteArray("\x00\x80", 2), false},
    };
    for (const auto& r : rows) {
        const QVariant value = textOrBytes(r.bytes.constData(), r.bytes.size());
        if (r.text) {
            // The type comes first, since QVariant would convert bytes to a string on request and
            // hide a wrong choice.
            ASSERT_EQ(value.typeId(), QMetaType::QString) << r.bytes.toHex().constData();
            // Comparing the re-encoded bytes catches losses that leave valid text, such as a
            // dropped byte-order mark.
            EXPECT_EQ(value.toString().toUtf8(), r.bytes) << r.bytes.toHex().constData();
        } else {
            ASSERT_EQ(value.typeId(), QMetaType::QByteArray) << r.bytes.toHex().constData();
            EXPECT_EQ(value.toByteArray(), r.bytes);
        }
    }
}

}  // namespace
}  // namespace virel
