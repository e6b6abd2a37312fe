// What a row write sends: the key of a shown row, the fields of the editor, the changes of an edit (only what
// the user changed, never a capped or byte value's text) and the values of an insert (columns the server fills
// in left out when empty).

#include "app/features/database/row_changes.h"
#include "app/core/results/cell_cap.h"

#include <QDateTime>

#include <gtest/gtest.h>

namespace virel {
namespace {

// Checks, with no server and no window, how column metadata and the cells of a page become what a
// write sends. The key test gives rowPrimaryKey the table's columns, the page's column order and a
// row. The edit test gives rowEditFields the same three, then hands its fields and a list of texts
// to rowEditChanges; the insert test goes from rowInsertFields to rowInsertValues in the same way.
// Texts belong to fields by position, so a list needs one entry for each field, in field order.
// The columns built here are nullable text and differ in key, default and extra.
DbColumnMeta col(const QString& name, const QString& key = {}, std::optional<QString> defaultValue = std::nullopt,
                 const QString& extra = {}) {
    DbColumnMeta c;
    c.name = name;
    c.type = QStringLiteral("text");
    c.nullable = true;
    c.key = key;
    c.defaultValue = std::move(defaultValue);
    c.extra = extra;
    return c;
}

const QString pri = QStringLiteral("PRI");

TEST(RowChanges, TheKeyIsTheRowsOwnCellsInColumnOrder) {
    const QList<DbColumnMeta> columns{col(QStringLiteral("b"), pri), col(QStringLiteral("v")),
                                      col(QStringLiteral("a"), pri)};
    const QDateTime at = QDateTime::fromString(QStringLiteral("2024-05-01T10:00:00.123456Z"), Qt::ISODateWithMs);
    // The page lists the columns in another order than the table.
    const QStringList page{QStringLiteral("a"), QStringLiteral("v"), QStringLiteral("b")};
    // Cells follow the page: a holds the long number, v holds x and b holds 5. Taking cells by
    // table position would give b the long number and a the 5.
    const DbCellRow row{QStringLiteral("12345678901234567890.0000000001"), QStringLiteral("x"), 5};
    const std::optional<RowKey> key = rowPrimaryKey(columns, page, row);
    ASSERT_TRUE(key.has_value());
    EXPECT_EQ(key->columns, (QStringList{QStringLiteral("b"), QStringLiteral("a")}));
    EXPECT_EQ(key->text(), QStringLiteral("{b: 5, a: 12345678901234567890.0000000001}"));
    // The number has 20 digits before the point and 10 after, more than a double can hold.
    // Converted to one, the key would no longer equal the stored value.
    EXPECT_EQ(key->map().value(QStringLiteral("a")).typeId(), QMetaType::QString) << "kept as the server's text";
    EXPECT_EQ((RowKey{{QStringLiteral("id")}, {5}}).text(), QStringLiteral("{id: 5}"));
    // QDateTime counts in milliseconds, so this shows only that the key carries the given value on
    // unchanged.
    EXPECT_EQ(rowPrimaryKey({col(QStringLiteral("t"), pri)}, {QStringLiteral("t")}, {at})->map().value("t"), at);

    EXPECT_FALSE(rowPrimaryKey({col(QStringLiteral("v"))}, {QStringLiteral("v")}, {1}).has_value()) << "no key";
    // b is missing from the page. A key made of a alone could match several rows, so there is no
    // key at all.
    EXPECT_FALSE(rowPrimaryKey(columns, {QStringLiteral("a"), QStringLiteral("v")}, {1, 2}).has_value())
        << "the page lacks a key column";
}

TEST(RowChanges, AnEditWritesOnlyWhatTheUserChanged) {
    // The cases below name a column by its position here: 1 is name, 4 is big, 8 is seq.
    const QList<DbColumnMeta> columns{col(QStringLiteral("id"), pri),
                                      col(QStringLiteral("name")),
                                      col(QStringLiteral("note"), {}, QStringLiteral("''")),
                                      col(QStringLiteral("gone")),
                                      col(QStringLiteral("big")),
                                      col(QStringLiteral("bin")),
                                      col(QStringLiteral("raw")),
                                      col(QStringLiteral("tags")),
                                      col(QStringLiteral("seq"), {}, std::nullopt, QStringLiteral("auto_increment"))};
    QStringList page;
    for (const DbColumnMeta& c : columns) page.append(c.name);
    // One value of each kind the editor treats differently. raw is two bytes long, so it is
    // read-only for its type and not for its length.
    const DbCellRow row{5,
                        QStringLiteral("a"),
                        QStringLiteral(""),
                        QVariant(),
                        CellCap::apply(QString(9000, u'z')),
                        CellCap::apply(QByteArray(10000, 'b')),
                        QByteArray("\x01\x02"),
                        QVariantList{1, 2},
                        7};
    const QList<RowField> fields = rowEditFields(columns, page, row);
    ASSERT_EQ(fields.size(), columns.size());
    QStringList initial, editable;
    for (const RowField& f : fields) {
        initial.append(f.initial);
        if (f.editable) editable.append(f.column.name);
    }
    EXPECT_EQ(initial[0], QStringLiteral("5"));
    EXPECT_EQ(initial[3], QString()) << "NULL starts empty";
    // The mark gives the full length, 9000, while the text before it is cut; written back, it
    // would replace the stored value.
    EXPECT_TRUE(initial[4].endsWith(QStringLiteral("…<截断 9000 字符>")));
    EXPECT_EQ(editable, (QStringList{QStringLiteral("name"), QStringLiteral("note"), QStringLiteral("gone"),
                                     QStringLiteral("seq")}))
        << "the key, capped, byte and list values are read-only";

    // Nothing changed: nothing to write, whatever the read-only fields hold.
    EXPECT_TRUE(rowEditChanges(fields, initial).isEmpty());

    struct Case {
        int field;
        QString text;
        QVariantMap expected;
    };
    // Emptying name, which held a, writes NULL and not an empty string. The last three cases type
    // into read-only fields: even 5 turned into 6 in the key gives no change.
    const QList<Case> cases{
        {1, QStringLiteral("b"), {{QStringLiteral("name"), QStringLiteral("b")}}},
        {1, QString(), {{QStringLiteral("name"), QVariant()}}},
        {2, QStringLiteral("n"), {{QStringLiteral("note"), QStringLiteral("n")}}},
        {3, QStringLiteral("now"), {{QStringLiteral("gone"), QStringLiteral("now")}}},
        {8, QString(), {}},  // an emptied auto-increment field is left alone
        {0, QStringLiteral("6"), {}},
        {4, QStringLiteral("short"), {}},
        {5, QString(), {}},
    };
    for (const Case& c : cases) {
        QStringList texts = initial;
        texts[c.field] = c.text;
        const QVariantMap changes = rowEditChanges(fields, texts);
        EXPECT_EQ(changes.keys(), c.expected.keys()) << c.field;
        for (auto it = c.expected.begin(); it != c.expected.end(); ++it) {
            // NULL and an empty string both read as empty text, so isNull is compared as well to
            // tell them apart.
            EXPECT_EQ(changes.value(it.key()).isNull(), it->isNull()) << c.field;
            EXPECT_EQ(changes.value(it.key()).toString(), it->toString()) << c.field;
        }
    }
}

TEST(RowChanges, AnInsertLeavesOutEmptyFieldsTheServerFillsIn) {
    const QList<DbColumnMeta> columns{
        col(QStringLiteral("id"), pri, std::nullopt, QStringLiteral("auto_increment")),
        col(QStringLiteral("serial_id"), {}, QStringLiteral("nextval('t_id_seq'::regclass)")),
        col(QStringLiteral("ident"), {}, std::nullopt, QStringLiteral("identity")),
        col(QStringLiteral("note"), {}, QStringLiteral("''")),
        col(QStringLiteral("name")),
    };
    const QList<RowField> fields = rowInsertFields(columns);
    for (const RowField& f : fields) {
        EXPECT_TRUE(f.editable);
        EXPECT_TRUE(f.initial.isEmpty());
    }
    // Five empty texts, one for each field. name has no default and no numbering, so it alone is
    // left, as NULL.
    const QVariantMap empty = rowInsertValues(fields, {{}, {}, {}, {}, {}});
    EXPECT_EQ(empty.keys(), QStringList{QStringLiteral("name")});
    EXPECT_TRUE(empty.value(QStringLiteral("name")).isNull());
    // A typed value wins over the server's own: 9 and 3 are sent for the numbered columns, still
    // as text, while the empty serial_id and note stay out.
    const QVariantMap typed = rowInsertValues(fields, {QStringLiteral("9"), {}, QStringLiteral("3"), {}, "a"});
    EXPECT_EQ(typed, (QVariantMap{{QStringLiteral("id"), QStringLiteral("9")},
                                  {QStringLiteral("ident"), QStringLiteral("3")},
                                  {QStringLiteral("name"), QStringLiteral("a")}}));
}

}  // namespace
}  // namespace virel
