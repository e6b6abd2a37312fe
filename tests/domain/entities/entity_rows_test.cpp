/*
 * Checks how the entities convert to and from a DbRow without a database. The tests take complete
 * rows through fromMap and toMap and expect the same row back, then leave out, null or mistype
 * single columns. Optional columns fall back to defaults, while a missing required column or a
 * value of the wrong type must raise a FormatError that names the column. The helpers that change
 * a row work on copies, so one good row can serve as the base of many cases.
 */
#include "app/core/errors/virel_exception.h"
#include "app/domain/entities/asset.h"
#include "app/domain/entities/asset_link.h"
#include "app/domain/entities/credential.h"
#include "app/domain/entities/ssh_host_key.h"
#include "app/domain/entities/tag.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <functional>

namespace virel {
namespace {

// Sets each of the 13 columns to a value that is not null. The dates are in the form that toMap
// writes, as the round trip compares the rows by value and an equivalent date in another form
// would not match.
DbRow fullAssetRow() {
    return DbRow{
        {"id", "a1"},
        {"name", "db-prod"},
        {"type", "postgres"},
        {"folder_id", "f1"},
        {"host", "10.0.0.5"},
        {"port", 5432},
        {"username", "app"},
        {"database_name", "orders"},
        {"notes", "primary"},
        {"sort_order", qlonglong(7)},
        {"credential_id", "c1"},
        {"created_at", "2024-03-01T10:20:30.123456Z"},
        {"updated_at", "2024-03-02T08:00:00.000Z"},
    };
}

// Takes the row by value, so the caller's row stays as it was. A key already present gets the new
// value; one not present is added, as with the optional columns of the shorter rows further down.
DbRow withValue(DbRow row, const QString& key, const QVariant& value) {
    row.insert(key, value);
    return row;
}

DbRow without(DbRow row, const QString& key) {
    row.remove(key);
    return row;
}

// Column order is kept by columns(); toMap must produce exactly those keys.
template <typename Entity>
void expectColumnsMatch(const Entity& e, int count) {
    // Equal sizes together with every column being found mean that the two sets of names are the
    // same, provided columns() holds no name twice.
    const DbRow row = e.toMap();
    EXPECT_EQ(row.size(), count);
    EXPECT_EQ(Entity::columns().size(), count);
    for (const QString& c : Entity::columns()) EXPECT_TRUE(row.contains(c)) << c.toStdString();
}

TEST(AssetRowTest, RoundTripKeepsEveryValue) {
    const Asset a = Asset::fromMap(fullAssetRow());
    EXPECT_EQ(a.id, "a1");
    EXPECT_EQ(a.type, AssetType::postgres);
    EXPECT_EQ(a.port, 5432);
    EXPECT_EQ(a.sortOrder, 7);
    ASSERT_TRUE(a.createdAt.has_value());
    // The remainder is the fraction of the second in microseconds, so 123456 shows that the digits
    // after the milliseconds survive.
    EXPECT_EQ(a.createdAt->microsSinceEpoch() % 1000000, 123456);

    const DbRow written = a.toMap();
    // Compared in both directions: the row written equals the row read, and reading it again gives
    // an equal entity.
    EXPECT_EQ(written, fullAssetRow());
    EXPECT_EQ(Asset::fromMap(written), a);
    expectColumnsMatch(a, 13);
    EXPECT_EQ(Asset::columns().front(), "id");
    EXPECT_EQ(Asset::columns().back(), "updated_at");
}

TEST(AssetRowTest, AbsentOptionalValuesReadAsDefaultsAndWriteAsNull) {
    // Absence comes in three forms here: the key is left out (username, database_name,
    // credential_id, updated_at), the value is an invalid QVariant, or it is a QVariant holding
    // nullptr. All of them must read as no value.
    const DbRow row{{"id", "a2"},
                    {"name", "note"},
                    {"type", "note"},
                    {"folder_id", QVariant()},
                    {"host", QVariant()},
                    {"port", QVariant()},
                    {"notes", QVariant()},
                    {"sort_order", QVariant()},
                    {"created_at", QVariant::fromValue(nullptr)}};
    const Asset a = Asset::fromMap(row);
    EXPECT_FALSE(a.folderId || a.host || a.port || a.username || a.databaseName || a.credentialId);
    EXPECT_EQ(a.notes, "");
    EXPECT_EQ(a.sortOrder, 0);
    EXPECT_FALSE(a.createdAt.has_value());

    const DbRow written = a.toMap();
    // The optional fields are written as invalid variants, which stand for null, but notes and
    // sort_order have defaults and are written as an empty text and 0. The type check on notes
    // tells an empty text from null, since both give "" through toString.
    EXPECT_FALSE(written["host"].isValid());
    EXPECT_FALSE(written["port"].isValid());
    EXPECT_EQ(written["notes"].metaType().id(), QMetaType::QString);
    EXPECT_EQ(written["notes"].toString(), "");
    EXPECT_EQ(written["sort_order"].toLongLong(), 0);
}

// A text that is no date does not fail the row, unlike a value of another type. The entity then
// has no creation time, and toMap puts the current time in its place, so the unreadable text is
// not written back.
TEST(AssetRowTest, UnreadableDateReadsAsNullAndIsWrittenAsNow) {
    for (const char* text : {"yesterday", ""}) {
        const Asset a = Asset::fromMap(withValue(fullAssetRow(), "created_at", QString::fromLatin1(text)));
        EXPECT_FALSE(a.createdAt.has_value());
        const qint64 before = QDateTime::currentMSecsSinceEpoch();
        const QString written = a.toMap()["created_at"].toString();
        const auto parsed = Timestamp::parse(written);
        ASSERT_TRUE(parsed.has_value()) << written.toStdString();
        EXPECT_TRUE(written.endsWith('Z'));
        // The time of writing cannot be known exactly, so up to 5000 ms between the two clock
        // readings are allowed.
        EXPECT_LE(std::abs(parsed->toQDateTime().toMSecsSinceEpoch() - before), 5000);
    }
}

TEST(AssetRowTest, DamagedRowsFailNamingTheColumn) {
    // The column is given with its quotation marks, so the message has to contain the quoted name
    // and a chance match inside another word does not count. Values are not converted to fit: "22"
    // and 22.0 are refused as ports though both could be read as 22, and 1 << 40 is refused
    // because it exceeds a 32-bit integer.
    const struct {
        const char* label;
        DbRow row;
        const char* column;
    } cases[] = {
        {"id missing", without(fullAssetRow(), "id"), "\"id\""},
        {"name null", withValue(fullAssetRow(), "name", QVariant()), "\"name\""},
        {"type integer", withValue(fullAssetRow(), "type", 3), "\"type\""},
        {"type missing", without(fullAssetRow(), "type"), "\"type\""},
        {"host integer", withValue(fullAssetRow(), "host", 5), "\"host\""},
        {"port text", withValue(fullAssetRow(), "port", "22"), "\"port\""},
        {"port real", withValue(fullAssetRow(), "port", 22.0), "\"port\""},
        {"port too large", withValue(fullAssetRow(), "port", qlonglong(1) << 40), "\"port\""},
        {"sort_order text", withValue(fullAssetRow(), "sort_order", "1"), "\"sort_order\""},
        {"notes bytes", withValue(fullAssetRow(), "notes", QByteArray("x")), "\"notes\""},
        {"created_at integer", withValue(fullAssetRow(), "created_at", 1700000000), "\"created_at\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        try {
            Asset::fromMap(c.row);
            // Reached only if fromMap did not throw. It records the failure without leaving the
            // loop, so the remaining cases still run.
            ADD_FAILURE() << "no error";
        } catch (const FormatError& e) {
            EXPECT_TRUE(e.message().contains(QLatin1String(c.column))) << e.message().toStdString();
            EXPECT_TRUE(e.message().startsWith("Asset row")) << e.message().toStdString();
        }
    }
}

TEST(EntityRowsTest, LinkTagCredentialHostKeyRoundTrip) {
    // The comparisons start from the row and not from an entity, so a column that is lost or
    // renamed on the way shows up as a difference between the two maps.
    const DbRow link{{"id", "l1"}, {"from_asset_id", "a1"}, {"to_asset_id", "a2"}, {"relation", "runs-on"}};
    EXPECT_EQ(AssetLink::fromMap(link).toMap(), link);
    expectColumnsMatch(AssetLink::fromMap(link), 4);

    const DbRow tag{{"id", "t1"}, {"name", "prod"}, {"color", "#FF0000"}};
    EXPECT_EQ(Tag::fromMap(tag).toMap(), tag);
    expectColumnsMatch(Tag::fromMap(tag), 3);

    // The date has six fraction digits and lies one microsecond before the new year, so losing
    // precision or rounding up would change the text written back.
    const DbRow credential{{"id", "c1"},
                           {"name", "deploy key"},
                           {"kind", "privateKey"},
                           {"ciphertext", "AAAA"},
                           {"passphrase_ciphertext", "BBBB"},
                           {"created_at", "2023-12-31T23:59:59.999999Z"}};
    EXPECT_EQ(Credential::fromMap(credential).toMap(), credential);
    expectColumnsMatch(Credential::fromMap(credential), 6);

    const DbRow hostKey{{"id", "k1"},
                        {"host", "example.org"},
                        {"port", 22},
                        {"fingerprint", "SHA256:abc"},
                        {"algorithm", "ssh-ed25519"},
                        {"first_seen", "2024-01-01T00:00:00.000Z"}};
    EXPECT_EQ(SshHostKey::fromMap(hostKey).toMap(), hostKey);
    expectColumnsMatch(SshHostKey::fromMap(hostKey), 6);
}

TEST(EntityRowsTest, NullOptionalColumnsTakeTheirDefaults) {
    // The relation is left out here, while the color in the next check is present but null; both
    // lead to the default.
    const AssetLink link = AssetLink::fromMap({{"id", "l1"}, {"from_asset_id", "a1"}, {"to_asset_id", "a2"}});
    EXPECT_EQ(link.relation, "related");
    EXPECT_EQ(Tag::fromMap({{"id", "t"}, {"name", "n"}, {"color", QVariant()}}).color, "#3DFFC8");

    // Without a creation time, toMap writes a readable date in its place, as it does for an asset,
    // whereas the missing passphrase stays null.
    const Credential c = Credential::fromMap({{"id", "c"}, {"name", "n"}, {"kind", "token"}, {"ciphertext", "x"}});
    EXPECT_EQ(c.kind, CredentialKind::token);
    EXPECT_FALSE(c.passphraseCiphertext.has_value());
    EXPECT_FALSE(c.createdAt.has_value());
    EXPECT_FALSE(c.toMap()["passphrase_ciphertext"].isValid());
    EXPECT_TRUE(Timestamp::parse(c.toMap()["created_at"].toString()).has_value());
}

TEST(EntityRowsTest, RequiredColumnsOfEveryEntityAreChecked) {
    // These rows hold the required columns only. That they can be read at all shows that relation,
    // color, passphrase_ciphertext, created_at and first_seen may be left out.
    const DbRow link{{"id", "l1"}, {"from_asset_id", "a1"}, {"to_asset_id", "a2"}};
    const DbRow tag{{"id", "t1"}, {"name", "prod"}};
    const DbRow credential{{"id", "c1"}, {"name", "n"}, {"kind", "password"}, {"ciphertext", "x"}};
    const DbRow hostKey{{"id", "k1"}, {"host", "h"}, {"port", 22}, {"fingerprint", "f"}, {"algorithm", "a"}};
    const struct {
        const char* column;
        DbRow row;
        // Wrapping the call lets entities of different types share one table; the entity read is
        // dropped, as only success or failure matters.
        std::function<void(const DbRow&)> read;
    } cases[] = {
        {"from_asset_id", link, [](const DbRow& r) { AssetLink::fromMap(r); }},
        {"to_asset_id", link, [](const DbRow& r) { AssetLink::fromMap(r); }},
        {"name", tag, [](const DbRow& r) { Tag::fromMap(r); }},
        {"kind", credential, [](const DbRow& r) { Credential::fromMap(r); }},
        {"ciphertext", credential, [](const DbRow& r) { Credential::fromMap(r); }},
        {"port", hostKey, [](const DbRow& r) { SshHostKey::fromMap(r); }},
        {"fingerprint", hostKey, [](const DbRow& r) { SshHostKey::fromMap(r); }},
        {"algorithm", hostKey, [](const DbRow& r) { SshHostKey::fromMap(r); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.column);
        // Done before any damage, so that an error from the rows below can be put down to the one
        // changed column.
        c.read(c.row);  // the complete row reads
        // The column is in turn missing, null and a bool. A bool is neither text nor an accepted
        // integer, so the one value serves for text columns and for port alike, where true must
        // not be read as 1.
        for (const DbRow& damaged : {without(c.row, c.column), withValue(c.row, c.column, QVariant()),
                                     withValue(c.row, c.column, QVariant(true))}) {
            try {
                c.read(damaged);
                ADD_FAILURE() << "no error";
            } catch (const FormatError& e) {
                EXPECT_TRUE(e.message().contains(QStringLiteral("\"%1\"").arg(c.column))) << e.message().toStdString();
            }
        }
    }
    // An optional text of another type is damage too.
    EXPECT_THROW(Credential::fromMap(withValue(credential, "passphrase_ciphertext", 5)), FormatError);
    // The color may be left out or null, but an integer is refused and not replaced by the
    // default.
    EXPECT_THROW(Tag::fromMap(withValue(tag, "color", 0xFF0000)), FormatError);
}

}  // namespace
}  // namespace virel
