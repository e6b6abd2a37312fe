/*
 * Checks how a table's data and index sizes become one short label, and how schema and table join
 * into a qualified name.
 */
#include "app/data/adapters/db/db_table_meta.h"

#include <gtest/gtest.h>

#include <optional>

namespace virel {
namespace {

// Builds a table with fixed names, so that a row varies only in its sizes; nullopt means the size
// is unknown.
DbTableMeta sized(std::optional<qint64> data, std::optional<qint64> index) {
    DbTableMeta m;
    m.schema = QStringLiteral("public");
    m.table = QStringLiteral("users");
    m.dataBytes = data;
    m.indexBytes = index;
    return m;
}

TEST(DbTableMetaTest, SizeLabelSteps) {
    // The unit is chosen before rounding: 1048575 is still below 1048576, so it shows as 1024.0 KB
    // and not 1.0 MB. A missing size adds nothing to the sum, and a sum of zero or less, such as
    // -5 + 2, shows the dash.
    const struct {
        std::optional<qint64> data, index;
        const char* label;
    } rows[] = {
        {std::nullopt, std::nullopt, "—"},
        {0, 0, "—"},
        {1, std::nullopt, "1 B"},
        {1023, std::nullopt, "1023 B"},
        {1024, std::nullopt, "1.0 KB"},
        {1000, 24, "1.0 KB"},  // the two sizes add up
        {std::nullopt, 1536, "1.5 KB"},
        {1048575, std::nullopt, "1024.0 KB"},
        {1048576, std::nullopt, "1.0 MB"},
        {1073741823, std::nullopt, "1024.0 MB"},
        {1073741824, std::nullopt, "1.00 GB"},
        {1073741824LL * 5 / 2, 0, "2.50 GB"},
        // Past the 32-bit range: sizes are 64-bit.
        {1099511627776LL, 1099511627776LL, "2048.00 GB"},
        // A negative size (an unreadable estimate) never shows as a size.
        {-5, 2, "—"},
    };
    for (const auto& r : rows) {
        // In the failure message -1 marks a missing size.
        EXPECT_EQ(sized(r.data, r.index).sizeLabel(), QString::fromUtf8(r.label))
            << (r.data ? *r.data : -1) << " + " << (r.index ? *r.index : -1);
    }
}

TEST(DbTableMetaTest, QualifiedJoinsSchemaAndTable) {
    EXPECT_EQ(sized(std::nullopt, std::nullopt).qualified(), QStringLiteral("public.users"));
    DbTableMeta onlyNames;
    onlyNames.schema = QStringLiteral("shop");
    onlyNames.table = QStringLiteral("orders");
    EXPECT_EQ(onlyNames.qualified(), QStringLiteral("shop.orders"));
    EXPECT_FALSE(onlyNames.engine || onlyNames.rows || onlyNames.createSql || onlyNames.createdAt);
}

}  // namespace
}  // namespace virel
