/*
 * Gives a rank change its identity, its display texts and its JSON form, and does the last for a
 * digest too. The texts build on each other: line() uses what(), which uses the place counts, and
 * rankLine() uses rankText(). The JSON written by toJson is read back by the matching fromJson, so
 * the key names on both sides must stay the same. An absent rank means not ranked throughout and
 * is replaced by a number only for counting places.
 */
#include "stillbrook/alerts/RankChange.h"

#include <cstdlib>

#include <nlohmann/json.hpp>

#include "stillbrook/markets/Markets.h"
#include "stillbrook/model/Hashing.h"
#include "stillbrook/model/JSON.h"

namespace stillbrook {

namespace {

// Counts as the rank of an app that is not ranked, so that a distance can be worked out: from 195
// to not ranked is 6 places.
constexpr int unranked = 201;

// From 14 to 8 gives 6. The 0 for a missing earlier rank does not reach the text, as what() calls
// this only when there is one.
int climbed(const RankChange& c) {
    return std::abs(c.after.value_or(unranked) - c.before.value_or(0));
}
// The mirror of climbed: what() calls it only with a later rank, and a missing earlier one counts
// as 201.
int fell(const RankChange& c) {
    return std::abs(c.after.value_or(0) - c.before.value_or(unranked));
}

}  // namespace

// The last "|" stays when there is no competitor. Ranks are not part of the id, so a second check
// on the same day that finds another rank gives the same id. Ids are kept in the notified list:
// with another format the stored ones would no longer match, and their changes could be posted
// again.
std::string RankChange::id() const {
    return std::string(toRaw(kind)) + "|" + std::to_string(keywordId) + "|" + storefront + "|" + store + "|" +
           day + "|" + competitorId.value_or("");
}

bool RankChange::isGood() const {
    return kind == Kind::enteredTop10 || kind == Kind::movedUp;
}

std::string RankChange::rankText(const std::optional<int>& rank) {
    return rank ? "#" + std::to_string(*rank) : std::string("not ranked");
}

std::string RankChange::rankLine() const {
    return rankText(before) + " \u2192 " + rankText(after);
}

int RankChange::places() const {
    return std::abs(after.value_or(unranked) - before.value_or(unranked));
}

std::string RankChange::what() const {
    switch (kind) {
        case Kind::enteredTop10:
            return "entered the top 10";
        case Kind::leftTop10:
            return "left the top 10";
        case Kind::overtaken:
            return competitor.value_or("A competitor") + " passed you";
        case Kind::movedUp:
            // Without an earlier rank there is no distance to tell, so the text says only that the
            // phrase ranks now.
            return before ? "climbed " + std::to_string(climbed(*this)) + " places"
                          : std::string("now ranks");
        case Kind::movedDown:
            return after ? "fell " + std::to_string(fell(*this)) + " places"
                         : std::string("dropped out of the results");
    }
    // Reached only by a value outside the enum, since each kind returns above.
    return {};
}

std::string RankChange::line() const {
    // The phrase between typographic quotes.
    std::string quoted = "\u201C" + phrase + "\u201D";
    std::string in = " in " + Markets::displayCode(storefront);
    // Here the competitor is the subject, so the phrase moves behind the verb; the common form
    // below would put it first.
    if (kind == Kind::overtaken) return competitor.value_or("A competitor") + " passed you on " + quoted + in;
    return quoted + " " + what() + in;
}

nlohmann::json RankChange::toJson() const {
    nlohmann::json j = nlohmann::json::object();
    JSON::put(j, "kind", kind);
    JSON::put(j, "keywordId", keywordId);
    JSON::put(j, "keyword", keyword);
    JSON::put(j, "phrase", phrase);
    JSON::put(j, "storefront", storefront);
    JSON::put(j, "store", store);
    JSON::put(j, "day", day);
    JSON::put(j, "before", before);
    JSON::put(j, "after", after);
    JSON::put(j, "competitorId", competitorId);
    JSON::put(j, "competitor", competitor);
    return j;
}

// All fields are read before the one check at the end, so a missing required field gives none, not
// a half-filled change. Ranks and competitor are optional, because their absence has a meaning.
std::optional<RankChange> RankChange::fromJson(const nlohmann::json& json) {
    JSON::ObjectReader r(json);
    RankChange c;
    c.kind = r.required<Kind>("kind");
    c.keywordId = r.required<std::int64_t>("keywordId");
    c.keyword = r.required<std::string>("keyword");
    c.phrase = r.required<std::string>("phrase");
    c.storefront = r.required<std::string>("storefront");
    c.store = r.required<std::string>("store");
    c.day = r.required<std::string>("day");
    c.before = r.optional<int>("before");
    c.after = r.optional<int>("after");
    c.competitorId = r.optional<std::string>("competitorId");
    c.competitor = r.optional<std::string>("competitor");
    if (!r.ok()) return std::nullopt;
    return c;
}

nlohmann::json ChangeDigest::toJson() const {
    nlohmann::json j = nlohmann::json::object();
    JSON::put(j, "appId", appId);
    JSON::put(j, "appName", appName);
    JSON::put(j, "store", store);
    JSON::put(j, "checkedAt", checkedAt);
    JSON::put(j, "compared", compared);
    JSON::put(j, "changes", changes);
    return j;
}

std::optional<ChangeDigest> ChangeDigest::fromJson(const nlohmann::json& json) {
    JSON::ObjectReader r(json);
    ChangeDigest d;
    d.appId = r.required<std::int64_t>("appId");
    d.appName = r.required<std::string>("appName");
    d.store = r.required<std::string>("store");
    d.checkedAt = r.required<std::string>("checkedAt");
    d.compared = r.required<int>("compared");
    // The key is required: a digest without changes still has to carry its list.
    d.changes = r.required<std::vector<RankChange>>("changes");
    if (!r.ok()) return std::nullopt;
    return d;
}

}  // namespace stillbrook

// Takes in the same fields that the defaulted comparison looks at, so equal changes have equal
// hashes.
std::size_t std::hash<stillbrook::RankChange>::operator()(const stillbrook::RankChange& c) const noexcept {
    return stillbrook::Hashing::hashFields(c.kind, c.keywordId, c.keyword, c.phrase, c.storefront, c.store,
                                           c.day, c.before, c.after, c.competitorId, c.competitor);
}

std::size_t std::hash<stillbrook::ChangeDigest>::operator()(
    const stillbrook::ChangeDigest& d) const noexcept {
    return stillbrook::Hashing::hashFields(d.appId, d.appName, d.store, d.checkedAt, d.compared, d.changes);
}
