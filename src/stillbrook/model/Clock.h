#pragma once
// The system's one source of "now" and its arithmetic on calendar days.
//
// Day text is "yyyy-MM-dd" (fixed width, so text order is date order). The day
// of a moment is its local calendar day; every computation on day text (adding,
// counting, validating) works on the calendar date in UTC, so results never
// depend on the user's time zone or on daylight-saving changes.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace stillbrook {

// A point in time; it carries no time zone. Microseconds on the system clock:
// fine enough for every reading, wide enough for the distant past and future.
using Moment = std::chrono::sys_time<std::chrono::microseconds>;

namespace Clock {

// The frozen moment of demo and snapshot runs. Set once at start-up, before
// concurrent work begins; read without a lock.
extern std::optional<Moment> fixedNow;

struct DayParts {
    int y = 0;
    int m = 0;
    int d = 0;
    bool operator==(const DayParts&) const = default;
};

// `fixedNow` when present, else the system's current moment.
Moment now();
// The current local day: day(now()).
std::string today();
// now() as moment text: "2025-03-14T09:26:53Z" (UTC, whole seconds).
std::string nowISO();

// The calendar day, in the process's current time zone, on which the moment
// falls. Follows a change of time zone from its next call on.
std::string day(Moment moment);

// Lenient reading of day text: the first 10 characters split at "-" (empty
// pieces dropped) must give a four-character year, a month 1-12 and a day 1-31.
std::optional<DayParts> dayParts(std::string_view text);
// Local midnight (current time zone) that begins the day; days beyond the end
// of the month roll into the next month.
std::optional<Moment> parseDay(std::string_view text);
// UTC midnight that begins the day; rolls like parseDay.
std::optional<Moment> utcDate(std::string_view text);
// The UTC calendar day of the moment as "%04d-%02d-%02d".
std::string utcDay(Moment moment);
// Strict: exactly 10 characters, "dddd-dd-dd", and a real calendar date.
bool isDay(std::string_view text);

// The first day a reading or a change of a store listing can carry: the day
// the App Store opened, before which no store had a listing to rank or change.
inline constexpr std::string_view firstStoreDay = "2008-07-10";
// The last such day: tomorrow, a day's grace for a reading made in a time zone
// ahead of this one.
std::string lastStoreDay();
// A day a reading or a change can carry: a calendar day (isDay) from
// firstStoreDay to lastStoreDay(). A day past it would stand as the newest
// reading for good, one before it sorts below every real one.
bool isStoreDay(std::string_view text);
// "<what> must be a day from 2008-07-10 to <lastStoreDay()>"; the sentence a
// refusal of a day outside them opens with.
std::string storeDayRange(const std::string& what);
// The day n calendar days later (earlier when negative); unreadable text comes
// back unchanged. The result is always canonical day text.
std::string addDays(std::string_view day, std::int64_t n);
// Whole days from a to b (positive when b is later); 0 when either is unreadable.
std::int64_t daysBetween(std::string_view a, std::string_view b);

// Moment text of any moment (UTC, whole seconds, fraction dropped, ending in Z).
std::string isoText(Moment moment);
// Reads ISO 8601 internet date-time text with whole seconds and a zone of "Z"
// or "+hh:mm" / "-hh:mm" (as the NOW variable gives it); absent otherwise.
std::optional<Moment> parseISO(std::string_view text);

}  // namespace Clock
}  // namespace stillbrook
