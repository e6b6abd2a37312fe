/*
 * Checks how timestamps are read from ISO 8601 texts, held as microseconds since the epoch and
 * written back. Texts with a zone become UTC and get one canonical form; texts without one stay
 * local wall-clock times, which the fixture tests under a fixed TZ. The tables give the input, the
 * instant and the text written, so a fault in reading shows apart from one in writing.
 */
#include "app/domain/entities/timestamp.h"
#include "tests/support/scoped_env.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>

namespace virel {
namespace {

struct ParseCase {
    const char* text;
    qint64 micros;  // since the epoch
    // Three decimals when the microseconds are whole milliseconds, six otherwise: .5 is written
    // .500, .000001 stays as it is.
    const char* written;
};

// Texts with a zone read as UTC and are written back in the one canonical form.
TEST(TimestampTest, ParsesZonedTextsAndWritesCanonicalForm) {
    // Offsets are subtracted to reach UTC: 05:50:30-0430 is 10:20:30Z. Digits past the sixth are
    // cut, not rounded, so .1234567 gives 123456 microseconds. Years outside 0000 to 9999 carry a
    // sign and six digits.
    const ParseCase cases[] = {
        {"2024-03-01T10:20:30.000Z", 1709288430000000, "2024-03-01T10:20:30.000Z"},
        {"2024-03-01T10:20:30Z", 1709288430000000, "2024-03-01T10:20:30.000Z"},
        {"2024-03-01T10:20:30.123Z", 1709288430123000, "2024-03-01T10:20:30.123Z"},
        {"2024-03-01T10:20:30.123456Z", 1709288430123456, "2024-03-01T10:20:30.123456Z"},
        {"2024-03-01T10:20:30.000001Z", 1709288430000001, "2024-03-01T10:20:30.000001Z"},
        {"2024-03-01T10:20:30.1234567Z", 1709288430123456, "2024-03-01T10:20:30.123456Z"},
        {"2024-03-01T10:20:30.5Z", 1709288430500000, "2024-03-01T10:20:30.500Z"},
        {"2024-03-01T10:20:30,25Z", 1709288430250000, "2024-03-01T10:20:30.250Z"},
        {"2024-03-01 10:20:30z", 1709288430000000, "2024-03-01T10:20:30.000Z"},
        {"2024-03-01T12:20:30+02:00", 1709288430000000, "2024-03-01T10:20:30.000Z"},
        {"2024-03-01T05:50:30-0430", 1709288430000000, "2024-03-01T10:20:30.000Z"},
        {"2024-03-01T11:20:30 +01", 1709288430000000, "2024-03-01T10:20:30.000Z"},
        {"20240301T102030Z", 1709288430000000, "2024-03-01T10:20:30.000Z"},
        {"2024-03-01T10:20Z", 1709288400000000, "2024-03-01T10:20:00.000Z"},
        {"2024-03-01T10Z", 1709287200000000, "2024-03-01T10:00:00.000Z"},
        {"2024-02-29T00:00:00Z", 1709164800000000, "2024-02-29T00:00:00.000Z"},
        {"1970-01-01T00:00:00Z", 0, "1970-01-01T00:00:00.000Z"},
        {"1969-12-31T23:59:59.999999Z", -1, "1969-12-31T23:59:59.999999Z"},
        {"0001-01-01T00:00:00Z", -62135596800000000, "0001-01-01T00:00:00.000Z"},
        {"-000001-12-31T23:59:59Z", -62167219201000000, "-000001-12-31T23:59:59.000Z"},
        {"+010000-01-01T00:00:00Z", 253402300800000000, "+010000-01-01T00:00:00.000Z"},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.text);
        const auto t = Timestamp::parse(QString::fromLatin1(c.text));
        // Stops here on a refused text, since the lines below dereference the optional.
        ASSERT_TRUE(t.has_value());
        EXPECT_TRUE(t->isUtc());
        EXPECT_EQ(t->microsSinceEpoch(), c.micros);
        EXPECT_EQ(t->toIso8601(), QString::fromLatin1(c.written));
    }
}

TEST(TimestampTest, RejectsTextsThatAreNoDate) {
    // Out-of-range fields are refused, not carried over: 2023-02-29 does not become 1 March, and
    // 24:00:00 is no midnight. A year alone or a year and month are too short, and a blank in
    // front or text after the zone is refused too.
    const char* const cases[] = {
        "",
        "not a date",
        "2024",
        "2024-03",
        "2024-13-01T00:00:00Z",
        "2024-00-10T00:00:00Z",
        "2023-02-29T00:00:00Z",
        "2024-04-31",
        "2024-03-01T24:00:00Z",
        "2024-03-01T10:60:00Z",
        "2024-03-01T10:20:61Z",
        "2024-03-01T10:20:30+24:00",
        "2024-03-01T10:20:30.Z",
        "2024-03-01T10:20:30Zjunk",
        " 2024-03-01T10:20:30Z",
        "2024-03-01X10:20:30Z",
        "999999-01-01T00:00:00Z",
        "-999999-01-01T00:00:00Z",
        "\u0662\u0660\u0662\u0664-03-01T10:20:30Z",
        "2024-03-01T10:20:30.\u0661Z",
    };
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        // Read as UTF-8 because two rows hold Arabic-Indic digits, which must not count as digits
        // although Unicode classes them so.
        EXPECT_FALSE(Timestamp::parse(QString::fromUtf8(text)).has_value());
    }
}

TEST(TimestampTest, MicrosecondsSurviveRoundTrip) {
    // Covers six decimals, leading zeros in the fraction (.000789), an instant before the epoch
    // (-5 is 23:59:59.999995 on the last day of 1969) and one less than a millisecond after it.
    for (qint64 micros : {qint64(1709288430123456), qint64(1709288430000789), qint64(-5), qint64(999)}) {
        const Timestamp t = Timestamp::fromMicrosSinceEpoch(micros);
        const auto back = Timestamp::parse(t.toIso8601());
        ASSERT_TRUE(back.has_value()) << t.toIso8601().toStdString();
        EXPECT_EQ(*back, t);
    }
}

TEST(TimestampTest, NowIsUtc) {
    const Timestamp now = Timestamp::nowUtc();
    EXPECT_TRUE(now.isUtc());
    EXPECT_TRUE(now.toIso8601().endsWith(QLatin1Char('Z')));
    // Five seconds of slack, in milliseconds, for the time that passes between the two clock
    // readings.
    EXPECT_LE(std::abs(now.toQDateTime().toMSecsSinceEpoch() - QDateTime::currentMSecsSinceEpoch()), 5000);
}

// A text without a zone is a local wall-clock time: it names a different instant in another zone and is
// written back as it was, without "Z".
class LocalZoneTest : public ::testing::Test {
  protected:
    void SetUp() override {
        tz_.emplace("TZ", "America/New_York");
        // tzset() makes the C library read TZ again, so it has to follow the change of the
        // variable, here and in TearDown.
        tzset();
    }
    void TearDown() override {
        tz_.reset();
        tzset();
    }

  private:
    // Optional so that TearDown can end the override before its own tzset() call; a plain member
    // would live until the fixture is destroyed, after that call.
    std::optional<test::ScopedEnv> tz_;
};

TEST_F(LocalZoneTest, LocalTextsKeepTheirWallClockTime) {
    const struct {
        const char* text;
        // The instant in UTC: 10:00 in January is 15:00Z, 10:00 in July is 14:00Z, and the bare
        // date means local midnight, 04:00Z.
        qint64 micros;
        const char* written;
    } cases[] = {
        // Winter: UTC-5.
        {"2024-01-15T10:00:00.250001", 1705330800250001, "2024-01-15T10:00:00.250001"},
        // Summer: UTC-4.
        {"2024-07-15 10:00:00", 1721052000000000, "2024-07-15T10:00:00.000"},
        {"2024-07-15", 1721016000000000, "2024-07-15T00:00:00.000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto t = Timestamp::parse(QString::fromLatin1(c.text));
        ASSERT_TRUE(t.has_value());
        EXPECT_FALSE(t->isUtc());
        EXPECT_EQ(t->microsSinceEpoch(), c.micros);
        EXPECT_EQ(t->toIso8601(), QString::fromLatin1(c.written));
        // Converting to UTC turns the local time into the zoned form, so the "Z" missing above
        // appears.
        EXPECT_EQ(t->toUtc().toIso8601().endsWith(QLatin1Char('Z')), true);
    }
}

}  // namespace
}  // namespace virel
