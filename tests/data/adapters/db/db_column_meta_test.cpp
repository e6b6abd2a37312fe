/*
 * Checks that isPrimary looks for the letters PRI anywhere in the key text and in either case, so
 * "xPRIx" counts while "PR" and an empty key do not.
 */
#include "app/data/adapters/db/db_column_meta.h"

#include <gtest/gtest.h>

#include <optional>

namespace virel {
namespace {

TEST(DbColumnMetaTest, PrimaryWhereTheKeyTextSaysPri) {
    const struct {
        const char* key;
        bool primary;
    } rows[] = {{"PRI", true},  {"pri", true},  {"Pri", true}, {"xPRIx", true},
                {"UNI", false}, {"MUL", false}, {"", false},   {"PR", false}};
    for (const auto& r : rows) {
        DbColumnMeta c;
        c.name = QStringLiteral("id");
        c.key = QString::fromUtf8(r.key);
        EXPECT_EQ(c.isPrimary(), r.primary) << r.key;
    }
}

}  // namespace
}  // namespace virel
