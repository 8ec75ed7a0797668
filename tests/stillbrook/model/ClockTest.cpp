/*
 * Pins down how Clock turns moments into text and days, and days into arithmetic. Two families of
 * results are kept apart: the local day and local midnight follow the TZ variable, while moment
 * text, UTC days and day arithmetic must not. The tests steer process-wide state, TZ and the
 * frozen moment, through scope objects, and inner blocks switch zones within one test. Most of the
 * rest are tables that set accepted text beside near misses.
 */
#include "stillbrook/model/Clock.h"

#include <gtest/gtest.h>

#include <ctime>
#include <optional>
#include <thread>
#include <vector>

#include "TempDir.h"

using namespace stillbrook;
using testsupport::ScopedEnv;

namespace {

// Sets TZ for the life of the object (POSIX zone strings, no tz database
// needed) and makes the C library see the change both ways.
class ScopedZone {
public:
    // The member is initialised before the constructor body runs, so tzset already finds the new
    // TZ value.
    explicit ScopedZone(const char* tz) : env_("TZ", tz) { tzset(); }
    ~ScopedZone() { tzset(); }

private:
    ScopedEnv env_;
};

// Restores the frozen moment whatever a test does.
class ScopedFixedNow {
public:
    // The old value is saved in the initialiser list, before the body overwrites it. An empty
    // optional is a valid argument and means that the system clock is used.
    explicit ScopedFixedNow(std::optional<Moment> moment) : saved_(Clock::fixedNow) {
        Clock::fixedNow = moment;
    }
    ~ScopedFixedNow() { Clock::fixedNow = saved_; }

private:
    std::optional<Moment> saved_;
};

// A text that does not parse is reported without ending the test, which then goes on with the
// epoch.
Moment at(const char* iso) {
    auto m = Clock::parseISO(iso);
    EXPECT_TRUE(m) << iso;
    return m.value_or(Moment{});
}

}  // namespace

TEST(Clock, FixedNowDrivesNowTodayAndMomentText) {
    ScopedFixedNow fixed(at("2025-03-14T23:30:00Z"));
    EXPECT_EQ(Clock::nowISO(), "2025-03-14T23:30:00Z");
    {
        ScopedZone zone("UTC0");
        EXPECT_EQ(Clock::today(), "2025-03-14");
    }
    {
        // POSIX zone strings count hours west of Greenwich, so "CET-1" lies one hour east. 23:30
        // UTC is then 00:30 on the 15th, while nowISO above stays in UTC.
        ScopedZone zone("CET-1");  // UTC+1
        EXPECT_EQ(Clock::today(), "2025-03-15");
    }
}

TEST(Clock, WithoutFixedNowTheSystemClockIsUsed) {
    ScopedFixedNow fixed(std::nullopt);
    auto before = std::chrono::system_clock::now();
    Moment now = Clock::now();
    auto after = std::chrono::system_clock::now();
    // The bounds are widened to whole microseconds because a reading rounded to that unit could
    // otherwise fall just outside the finer system clock values.
    EXPECT_GE(now, std::chrono::floor<std::chrono::microseconds>(before));
    EXPECT_LE(now, std::chrono::ceil<std::chrono::microseconds>(after));
}

TEST(Clock, DayFollowsAChangeOfTimeZoneWithoutRestart) {
    Moment m = at("2025-06-30T22:15:00Z");
    {
        ScopedZone zone("UTC0");
        EXPECT_EQ(Clock::day(m), "2025-06-30");
    }
    {
        // Three hours east, 22:15 UTC becomes 01:15 on the next day. Ten hours west, below, 05:00
        // UTC becomes 19:00 on the day before.
        ScopedZone zone("<+03>-3");
        EXPECT_EQ(Clock::day(m), "2025-07-01");
    }
    {
        ScopedZone zone("<-10>10");
        EXPECT_EQ(Clock::day(at("2025-07-01T05:00:00Z")), "2025-06-30");
    }
    // A change made with setenv alone is seen as well.
    ScopedEnv env("TZ", "<+03>-3");
    EXPECT_EQ(Clock::day(m), "2025-07-01");
    setenv("TZ", "UTC0", 1);
    EXPECT_EQ(Clock::day(m), "2025-06-30");
}

TEST(Clock, DayIsSafeFromManyThreads) {
    ScopedZone zone("CET-1");
    Moment m = at("2025-03-14T23:30:00Z");
    std::vector<std::thread> threads;
    std::vector<int> wrong(4, 0);
    for (int t = 0; t < 4; ++t) {
        // The index t is captured by value because the loop goes on changing it. Each thread then
        // counts in its own slot of wrong, and the slots are read after the joins, so the test
        // itself adds no data race.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 500; ++i)
                if (Clock::day(m) != "2025-03-15") ++wrong[t];
        });
    }
    for (auto& th : threads) th.join();
    for (int w : wrong) EXPECT_EQ(w, 0);
}

TEST(Clock, MomentText) {
    EXPECT_EQ(Clock::isoText(Moment{}), "1970-01-01T00:00:00Z");
    // Fractions of a second are dropped, also before the epoch.
    EXPECT_EQ(Clock::isoText(at("2024-02-29T12:34:56Z") + std::chrono::microseconds(999999)),
              "2024-02-29T12:34:56Z");
    // One microsecond before the epoch belongs to the second 23:59:59. Cutting toward zero would
    // give 1970-01-01T00:00:00Z instead.
    EXPECT_EQ(Clock::isoText(Moment{} - std::chrono::microseconds(1)), "1969-12-31T23:59:59Z");
}

TEST(Clock, ParseISO) {
    // The offset is subtracted to reach UTC: 09:26:53 at +01:00 is 08:26:53Z, and at -0230 it is
    // 11:56:53Z. The colon in the offset is optional, but its hours need two digits.
    EXPECT_EQ(Clock::isoText(at("2025-03-14T09:26:53+01:00")), "2025-03-14T08:26:53Z");
    EXPECT_EQ(Clock::isoText(at("2025-03-14T09:26:53-0230")), "2025-03-14T11:56:53Z");
    for (const char* bad : {"", "2025-03-14", "2025-03-14T09:26:53", "2025-02-30T00:00:00Z",
                            "2025-03-14T24:00:00Z", "2025-03-14 09:26:53Z", "2025-03-14T09:26:53.5Z",
                            "2025-03-14T09:26:53+1:00", "x025-03-14T09:26:53Z",
                            // an offset that carries the moment out of the years text can hold
                            "0000-01-01T00:00:00+0001", "9999-12-31T23:59:59-00:01"}) {
        EXPECT_FALSE(Clock::parseISO(bad)) << bad;
    }
    // The years' edges themselves read, and every moment that reads writes
    // text that reads back as it.
    for (const char* edge : {"0000-01-01T00:00:00Z", "0000-01-01T00:01:00+00:01", "9999-12-31T23:59:59Z",
                             "9999-12-31T23:58:59-00:01"}) {
        auto moment = Clock::parseISO(edge);
        ASSERT_TRUE(moment) << edge;
        // The offset edges land exactly on the limits: 00:01:00 at +00:01 is the first second of
        // year 0000, and 23:58:59 at -00:01 is the last of 9999.
        EXPECT_EQ(Clock::parseISO(Clock::isoText(*moment)), moment) << edge;
    }
}

TEST(Clock, DayParts) {
    using P = Clock::DayParts;
    struct Case {
        const char* text;
        std::optional<P> want;
    };
    // The first ten characters are split at dashes, empty pieces are skipped, and exactly three
    // numbers must remain. So "2024--1-5" reads as 5 January, while "2024-1-5-6" has one piece too
    // many. The year needs its four digits and the day may run to 31 in any month, so 31 February
    // passes here.
    const Case cases[] = {
        {"2024-01-05", P{2024, 1, 5}},
        {"2024-1-5", P{2024, 1, 5}},
        {"2024-01-05T10:00:00Z", P{2024, 1, 5}},
        {"2024--1-5", P{2024, 1, 5}},
        {"2024-02-31", P{2024, 2, 31}},
        {"0000-12-31", P{0, 12, 31}},
        {"24-01-05", std::nullopt},
        {"2024-01", std::nullopt},
        {"2024--01-05", std::nullopt},  // first ten characters end in day 0
        {"2024-13-01", std::nullopt},
        {"2024-00-10", std::nullopt},
        {"2024-01-32", std::nullopt},
        {"2024-01-00", std::nullopt},
        {"2024-1-5-6", std::nullopt},
        {"abcd-01-05", std::nullopt},
        {"2024-0x-05", std::nullopt},
        {"", std::nullopt},
        {"2024-01-05\xCC\x81", std::nullopt},  // a combining mark joins the tenth character
        {"2024-01-5\xC3\xA9", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(Clock::dayParts(c.text), c.want) << c.text;
}

TEST(Clock, IsDayIsStrict) {
    for (const char* good : {"2024-02-29", "2023-12-31", "1999-01-01"})
        EXPECT_TRUE(Clock::isDay(good)) << good;
    // The one-digit forms, the trailing time and the impossible 30 February that dayParts or
    // addDays put up with are refused here.
    for (const char* bad : {"2024-1-5", "2024-02-30", "2023-02-29", "2024-13-01", "2024-00-10", "2024-01-00",
                            "2024-01-05T10:00:00Z", "2024/01/05", "", " 2024-01-05", "2024-01-5 "}) {
        EXPECT_FALSE(Clock::isDay(bad)) << bad;
    }
}

TEST(Clock, AddDaysAcrossMonthAndYearEnds) {
    struct Case {
        const char* day;
        std::int64_t n;
        const char* want;
    };
    // Adding zero days still normalises: "2024-1-5" gains its zeros and 30 February becomes 1
    // March. For larger steps, 366 days from 2024-12-31 pass the 365 days of 2025 and one more,
    // and 10 March 2024 is day 70 of its year, so -70 lands on 31 December.
    const Case cases[] = {
        {"2024-02-28", 1, "2024-02-29"},
        {"2024-03-01", -1, "2024-02-29"},
        {"2023-12-31", 1, "2024-01-01"},
        {"2024-01-01", -1, "2023-12-31"},
        {"2023-02-28", 1, "2023-03-01"},
        {"2024-01-31", 30, "2024-03-01"},
        {"2024-1-5", 0, "2024-01-05"},
        {"2024-02-30", 0, "2024-03-01"},
        {"2024-12-31", 366, "2026-01-01"},
        {"2024-03-10", -70, "2023-12-31"},
        // Unreadable text comes back unchanged.
        {"not a day", 5, "not a day"},
        {"2024-13-01", 1, "2024-13-01"},
        {"", -3, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(Clock::addDays(c.day, c.n), c.want) << c.day << " + " << c.n;
}

TEST(Clock, DaysBetween) {
    struct Case {
        const char* a;
        const char* b;
        std::int64_t want;
    };
    // The difference is signed, and a time after the date is ignored, so 23:00 to the next day
    // counts as 1. Unreadable text on either side gives 0, the same answer as two equal days.
    const Case cases[] = {
        {"2024-01-01", "2024-01-31", 30},
        {"2024-01-31", "2024-01-01", -30},
        {"2023-12-31", "2024-01-01", 1},
        {"2024-02-28", "2024-03-01", 2},
        {"2023-02-28", "2023-03-01", 1},
        {"2024-01-01", "2025-01-01", 366},
        {"2024-01-05T23:00:00Z", "2024-01-06", 1},
        {"2024-01-01", "garbage", 0},
        {"", "2024-01-01", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(Clock::daysBetween(c.a, c.b), c.want) << c.a << " .. " << c.b;
}

TEST(Clock, DayArithmeticIgnoresTheLocalZoneAndDaylightSaving) {
    // US Eastern rules: daylight saving starts 2024-03-10, ends 2024-11-03.
    ScopedZone zone("EST5EDT,M3.2.0,M11.1.0");
    // Local midnights of 9 and 11 March are 47 hours apart, which whole 24-hour days would count
    // as 1. In November the day has 25 hours, so adding 24 to local midnight would stay on the
    // 3rd.
    EXPECT_EQ(Clock::daysBetween("2024-03-09", "2024-03-11"), 2);
    EXPECT_EQ(Clock::daysBetween("2024-11-02", "2024-11-04"), 2);
    EXPECT_EQ(Clock::addDays("2024-03-09", 1), "2024-03-10");
    EXPECT_EQ(Clock::addDays("2024-11-03", 1), "2024-11-04");
    // Local midnights on either side of the change are 23 hours apart.
    auto a = Clock::parseDay("2024-03-10");
    auto b = Clock::parseDay("2024-03-11");
    ASSERT_TRUE(a && b);
    EXPECT_EQ(Clock::isoText(*a), "2024-03-10T05:00:00Z");
    EXPECT_EQ(*b - *a, std::chrono::hours(23));
}

TEST(Clock, UtcDateAndParseDayRollPastTheMonthEnd) {
    // 2024 is a leap year, so "31 February" is two days past the 29th: 2 March.
    EXPECT_EQ(Clock::isoText(*Clock::utcDate("2024-02-31")), "2024-03-02T00:00:00Z");
    EXPECT_EQ(Clock::utcDay(*Clock::utcDate("2023-02-29")), "2023-03-01");
    EXPECT_FALSE(Clock::utcDate("2024-02"));
    {
        ScopedZone zone("<+05>-5");
        // 30 February rolls to 1 March first, and local midnight five hours east of UTC is then
        // 19:00 on 29 February.
        EXPECT_EQ(Clock::isoText(*Clock::parseDay("2024-02-30")), "2024-02-29T19:00:00Z");
    }
    EXPECT_FALSE(Clock::parseDay("nope"));
}

TEST(Clock, UtcDay) {
    EXPECT_EQ(Clock::utcDay(at("2024-01-05T23:59:59Z")), "2024-01-05");
    EXPECT_EQ(Clock::utcDay(at("2024-01-06T00:00:00+01:00")), "2024-01-05");
    // A year below 1000 keeps its leading zero, so the text stays ten characters long.
    EXPECT_EQ(Clock::utcDay(*Clock::utcDate("0987-06-05")), "0987-06-05");
}
