#include "stillbrook/model/Clock.h"
#include "stillbrook/model/TextTools.h"

#include <fmt/format.h>

#include <cstdlib>
#include <ctime>
#include <mutex>

namespace stillbrook::Clock {

std::optional<Moment> fixedNow;

namespace {

using std::chrono::days;
using std::chrono::floor;
using std::chrono::hh_mm_ss;
using std::chrono::hours;
using std::chrono::minutes;
using std::chrono::month;
using std::chrono::seconds;
using std::chrono::sys_days;
using std::chrono::sys_seconds;
using std::chrono::system_clock;
using std::chrono::time_point_cast;
using std::chrono::year;
using std::chrono::year_month_day;

// The C library's zone state serves as the cached day formatter. dayLock
// guards it: the check whether the zone changed, the reload, and the
// formatting with it.
std::mutex dayLock;

// What the cached zone was built from: the TZ variable (or its absence), and
// when the system zone file was last looked at. Reloading reads (or at least
// stats) the zone file, so it happens only when TZ changed or a second has
// passed, which still follows a change of the system zone within a second.
struct ZoneCache {
    bool built = false;
    bool hadTZ = false;
    std::string tz;
    std::chrono::steady_clock::time_point checked;
};
ZoneCache zoneCache;

// Called with dayLock held.
void refreshZone() {
    const char* env = std::getenv("TZ");
    auto now = std::chrono::steady_clock::now();
    bool same = zoneCache.built && zoneCache.hadTZ == (env != nullptr) && (!env || zoneCache.tz == env);
    if (same && now - zoneCache.checked < std::chrono::seconds(1)) return;
    tzset();
    zoneCache.built = true;
    zoneCache.hadTZ = env != nullptr;
    zoneCache.tz = env ? env : "";
    zoneCache.checked = now;
}

// A decimal integer: an optional "+" and one or more ASCII digits, nothing else.
std::optional<int> readInteger(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty() || text.size() > 9) return std::nullopt;
    int value = 0;
    for (char c : text) {
        if (!TextTools::isAsciiDigit(c)) return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

// The first ten characters. A byte beyond the first ten that is not ASCII may
// join the tenth character (a combining mark does), which then stops being a
// digit: keep it so that the reading fails as it should.
std::string_view firstTen(std::string_view text) {
    if (text.size() <= 10) return text;
    for (size_t i = 0; i < 10; ++i) {
        if (static_cast<unsigned char>(text[i]) >= 0x80) return text.substr(0, 11);
    }
    if (static_cast<unsigned char>(text[10]) >= 0x80) return text.substr(0, 11);
    return text.substr(0, 10);
}

sys_days civilDays(const DayParts& p) {
    // year_month_day with a day past the month's end converts to the matching
    // day of the next month, as calendars roll it.
    return sys_days{year{p.y} / month{static_cast<unsigned>(p.m)} / 1} + days{p.d - 1};
}

std::string dayText(int y, unsigned m, unsigned d) {
    return fmt::format("{:04d}-{:02d}-{:02d}", y, m, d);
}

sys_seconds wholeSeconds(Moment moment) {
    return floor<seconds>(moment);
}

}  // namespace

Moment now() {
    return fixedNow ? *fixedNow
                    : std::chrono::time_point_cast<std::chrono::microseconds>(system_clock::now());
}

std::string today() {
    return day(now());
}

std::string nowISO() {
    return isoText(now());
}

std::string day(Moment moment) {
    std::time_t t = static_cast<std::time_t>(wholeSeconds(moment).time_since_epoch().count());
    std::tm local{};
    {
        std::lock_guard<std::mutex> guard(dayLock);
        refreshZone();
        if (!localtime_r(&t, &local)) return utcDay(moment);
    }
    return dayText(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

std::optional<DayParts> dayParts(std::string_view text) {
    std::string_view head = firstTen(text);
    std::string_view pieces[3];
    int count = 0;
    size_t pos = 0;
    while (pos <= head.size()) {
        size_t dash = head.find('-', pos);
        if (dash == std::string_view::npos) dash = head.size();
        if (dash > pos) {
            if (count == 3) return std::nullopt;
            pieces[count++] = head.substr(pos, dash - pos);
        }
        pos = dash + 1;
    }
    if (count != 3) return std::nullopt;
    if (pieces[0].size() != 4) return std::nullopt;
    auto y = readInteger(pieces[0]);
    auto m = readInteger(pieces[1]);
    auto d = readInteger(pieces[2]);
    if (!y || !m || !d) return std::nullopt;
    if (*m < 1 || *m > 12 || *d < 1 || *d > 31) return std::nullopt;
    return DayParts{*y, *m, *d};
}

std::optional<Moment> parseDay(std::string_view text) {
    auto parts = dayParts(text);
    if (!parts) return std::nullopt;
    // Normalise the date first (31 February becomes early March), then ask
    // mktime for the local midnight that begins it.
    year_month_day ymd{civilDays(*parts)};
    std::tm tm{};
    tm.tm_year = static_cast<int>(ymd.year()) - 1900;
    tm.tm_mon = static_cast<int>(static_cast<unsigned>(ymd.month())) - 1;
    tm.tm_mday = static_cast<int>(static_cast<unsigned>(ymd.day()));
    tm.tm_isdst = -1;
    std::time_t t;
    {
        std::lock_guard<std::mutex> guard(dayLock);
        refreshZone();
        t = mktime(&tm);
    }
    if (t == static_cast<std::time_t>(-1)) return std::nullopt;
    return Moment(sys_seconds(seconds(t)));
}

std::optional<Moment> utcDate(std::string_view text) {
    auto parts = dayParts(text);
    if (!parts) return std::nullopt;
    return Moment(civilDays(*parts));
}

std::string utcDay(Moment moment) {
    year_month_day ymd{floor<days>(moment)};
    return dayText(static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                   static_cast<unsigned>(ymd.day()));
}

bool isDay(std::string_view text) {
    if (text.size() != 10) return false;
    for (size_t i = 0; i < 10; ++i) {
        bool dash = i == 4 || i == 7;
        if (dash ? text[i] != '-' : !TextTools::isAsciiDigit(text[i])) return false;
    }
    auto date = utcDate(text);
    return date && utcDay(*date) == text;
}

std::string lastStoreDay() {
    return addDays(today(), 1);
}

bool isStoreDay(std::string_view text) {
    return isDay(text) && text >= firstStoreDay && text <= std::string_view(lastStoreDay());
}

std::string storeDayRange(const std::string& what) {
    return what + " must be a day from " + std::string(firstStoreDay) + " to " + lastStoreDay();
}

std::string addDays(std::string_view day, std::int64_t n) {
    auto parts = dayParts(day);
    if (!parts) return std::string(day);
    // Keep the result within the years the calendar can write.
    constexpr std::int64_t limit = 3'000'000;
    if (n > limit || n < -limit) return std::string(day);
    sys_days result = civilDays(*parts) + days{n};
    year_month_day ymd{result};
    if (!ymd.ok()) return std::string(day);
    return dayText(static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                   static_cast<unsigned>(ymd.day()));
}

std::int64_t daysBetween(std::string_view a, std::string_view b) {
    auto pa = dayParts(a);
    auto pb = dayParts(b);
    if (!pa || !pb) return 0;
    return (civilDays(*pb) - civilDays(*pa)).count();
}

std::string isoText(Moment moment) {
    sys_seconds s = wholeSeconds(moment);
    sys_days d = floor<days>(s);
    year_month_day ymd{d};
    hh_mm_ss<seconds> hms{s - d};
    return fmt::format("{:04d}-{:02d}-{:02d}T{:02d}:{:02d}:{:02d}Z", static_cast<int>(ymd.year()),
                       static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                       hms.hours().count(), hms.minutes().count(), hms.seconds().count());
}

std::optional<Moment> parseISO(std::string_view text) {
    // yyyy-MM-ddTHH:mm:ss then Z or ±hh:mm (or ±hhmm).
    if (text.size() < 20) return std::nullopt;
    auto num = [&](size_t at, size_t len) -> std::optional<int> {
        int v = 0;
        for (size_t i = at; i < at + len; ++i) {
            if (!TextTools::isAsciiDigit(text[i])) return std::nullopt;
            v = v * 10 + (text[i] - '0');
        }
        return v;
    };
    auto y = num(0, 4), mo = num(5, 2), d = num(8, 2), h = num(11, 2), mi = num(14, 2), s = num(17, 2);
    if (!y || !mo || !d || !h || !mi || !s) return std::nullopt;
    if (text[4] != '-' || text[7] != '-' || (text[10] != 'T' && text[10] != 't') || text[13] != ':' ||
        text[16] != ':')
        return std::nullopt;
    year_month_day ymd{year{*y}, month{static_cast<unsigned>(*mo)},
                       std::chrono::day{static_cast<unsigned>(*d)}};
    if (!ymd.ok() || *h > 23 || *mi > 59 || *s > 59) return std::nullopt;
    std::string_view zone = text.substr(19);
    int offsetMinutes = 0;
    if (zone == "Z" || zone == "z") {
        offsetMinutes = 0;
    } else if ((zone.size() == 6 && zone[3] == ':') || zone.size() == 5) {
        if (zone[0] != '+' && zone[0] != '-') return std::nullopt;
        std::string digits = zone.size() == 6
                                 ? std::string(zone.substr(1, 2)) + std::string(zone.substr(4, 2))
                                 : std::string(zone.substr(1, 4));
        for (char c : digits)
            if (!TextTools::isAsciiDigit(c)) return std::nullopt;
        int oh = (digits[0] - '0') * 10 + (digits[1] - '0');
        int om = (digits[2] - '0') * 10 + (digits[3] - '0');
        if (oh > 23 || om > 59) return std::nullopt;
        offsetMinutes = (oh * 60 + om) * (zone[0] == '-' ? -1 : 1);
    } else {
        return std::nullopt;
    }
    sys_seconds t = sys_days{ymd} + hours{*h} + minutes{*mi} + seconds{*s} - minutes{offsetMinutes};
    // An offset can carry a moment of year 0 or 9999 across the year's edge;
    // such a moment would be written with a sign or a fifth digit, text that
    // reads as no moment, so it is not a moment here either.
    int utcYear = static_cast<int>(year_month_day{floor<days>(t)}.year());
    if (utcYear < 0 || utcYear > 9999) return std::nullopt;
    return Moment(t);
}

}  // namespace stillbrook::Clock
