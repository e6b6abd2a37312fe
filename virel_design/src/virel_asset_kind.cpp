/*
 * Fixed lookup from an asset kind to its label, colour and icon name. The table is built on the
 * first call and shared afterwards, so the returned reference stays valid.
 */
#include "virel_design/src/virel_asset_kind.h"

#include <array>

namespace virel::design {

const VirelAssetKindInfo& assetKindInfo(VirelAssetKind kind) {
    // Rows are found by enum value and must keep the enumerators' order: mysql is 1, the second
    // row.
    static const std::array<VirelAssetKindInfo, 7> table = {{
        {QStringLiteral("主机"), QColor(0x5B, 0xB8, 0xFF), QStringLiteral("dns")},
        {QStringLiteral("MySQL"), QColor(0xF0, 0xA2, 0x02), QStringLiteral("table_chart")},
        {QStringLiteral("PostgreSQL"), QColor(0x7B, 0x8C, 0xFF), QStringLiteral("dataset")},
        {QStringLiteral("Redis"), QColor(0xFF, 0x6B, 0x6B), QStringLiteral("memory")},
        {QStringLiteral("备注"), QColor(0x9A, 0xAD, 0xC0), QStringLiteral("sticky_note_2")},
        {QStringLiteral("数据库"), QColor(0xF0, 0xA2, 0x02), QStringLiteral("storage")},
        {QStringLiteral("宝塔"), QColor(0x20, 0xB2, 0xAA), QStringLiteral("dashboard_customize")},
    }};
    const auto i = static_cast<std::size_t>(kind);
    // A value outside the enum gets the host row; a negative one becomes a huge index and lands
    // there too.
    return table[i < table.size() ? i : 0];
}

}  // namespace virel::design
