/*
 * Compares pairs of readings, turns the differences into RankChange records and words them for
 * people. diff() first drops pairs whose ranks cannot be compared, then runs each remaining pair
 * through the crossing, move and overtaken checks and ends in sort(). lines(), note() and
 * summary() work on the finished list. They do not sort again: the first change of a group
 * supplies its phrase, and markets are named in order of appearance, so the order that comes in
 * shapes the text.
 */
#include "stillbrook/alerts/Alerts.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include "stillbrook/markets/Markets.h"
#include "stillbrook/model/RankedSearch.h"
#include "stillbrook/model/TextTools.h"

namespace stillbrook {

namespace {

using Kind = RankChange::Kind;

constexpr std::size_t firstPage = 10;
constexpr std::size_t listedMarkets = 4;
const char* const openQuote = "\u201C";
const char* const closeQuote = "\u201D";

// Texts compare by the code points of their composed forms; UTF-8 byte order
// is code point order.
std::string composed(const std::string& text) {
    // Pure ASCII is already in composed form, so the common case skips ICU. If ICU fails further
    // down, the text is compared as it came.
    if (std::all_of(text.begin(), text.end(), [](char c) { return (unsigned char)c < 0x80; })) return text;
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status)) return text;
    icu::UnicodeString out = nfc->normalize(icu::UnicodeString::fromUTF8(text), status);
    if (U_FAILURE(status)) return text;
    std::string utf8;
    out.toUTF8String(utf8);
    return utf8;
}

std::string quoted(const std::string& phrase) {
    return std::string(openQuote) + phrase + closeQuote;
}

// A missing rank proves nothing when the note says the search was cut short. A reading that does
// have a rank passes, whatever its note says.
bool depthLimited(const CheckRecord& r) {
    return !r.rank && r.note && r.note->find(RankedSearch::truncatedMarker) != std::string::npos;
}

// The enumerator values are the first sort key, so reordering the enum also reorders the changes
// in sort().
int kindIndex(Kind k) {
    return int(k);
}

// Needs pair.before to be set, which diff() checks before any caller gets here. Store, market and
// day come from the newer reading.
RankChange change(Kind kind, const Alerts::Pair& pair) {
    RankChange c;
    c.kind = kind;
    c.keywordId = pair.keyword.id;
    c.keyword = pair.keyword.label;
    c.phrase = pair.after.term.empty() ? pair.keyword.label : pair.after.term;
    c.storefront = pair.after.storefront;
    c.store = pair.after.store;
    c.day = pair.after.day;
    c.before = pair.before->rank;
    c.after = pair.after.rank;
    return c;
}

// Top-10 crossing; true when one was reported (then no move is looked for).
bool crossing(const Alerts::Pair& pair, int b, int a, const std::set<Kind>& kinds,
              std::vector<RankChange>& out) {
    // Going from 8 to 14 is reported here. With leftTop10 switched off the function returns false
    // instead, and the same pair goes on to move(), where a threshold of 5 makes it a movedDown of
    // 6 places.
    if (b <= 10 && a > 10 && kinds.count(Kind::leftTop10)) {
        out.push_back(change(Kind::leftTop10, pair));
        return true;
    }
    if (b > 10 && a <= 10 && kinds.count(Kind::enteredTop10)) {
        out.push_back(change(Kind::enteredTop10, pair));
        return true;
    }
    return false;
}

void move(const Alerts::Pair& pair, int b, int a, int t, const std::set<Kind>& kinds,
          std::vector<RankChange>& out) {
    if (pair.keyword.section != "listing") return;
    if (!pair.before->rank && !pair.after.rank) return;
    // Positive means better, since rank 1 is the top. An unranked side counts as 201: from
    // unranked to 150 is +51, from 195 to unranked is -6.
    int d = b - a;
    if (std::abs(d) < t) return;
    Kind kind = d > 0 ? Kind::movedUp : Kind::movedDown;
    if (kinds.count(kind)) out.push_back(change(kind, pair));
}

// Reports each tracked competitor that was behind the app in the older reading and is ahead in the
// newer one. With the app going from 4 to 5 and a competitor from 7 to 3, p is 3 and q is 7: 3 is
// ahead of 5, and 4 was ahead of 7, so it counts.
void overtaken(const Alerts::Pair& pair, const std::map<std::string, std::string>& competitors,
               const std::set<Kind>& kinds, std::vector<RankChange>& out) {
    const CheckRecord& before = *pair.before;
    const CheckRecord& after = pair.after;
    // Without an older list every competitor would look like a newcomer, and without an older rank
    // there was no place to be passed from.
    if (!kinds.count(Kind::overtaken) || !before.rank || before.topApps.empty() || competitors.empty())
        return;
    std::size_t newer = std::min(firstPage, after.topApps.size());
    std::size_t older = std::min(firstPage, before.topApps.size());
    for (std::size_t i = 0; i < newer; ++i) {
        const StoreApp& app = after.topApps[i];
        auto name = competitors.find(app.id);
        if (name == competitors.end()) continue;
        int p = int(i) + 1;
        // When the app has dropped out of the ranking, any competitor on the new first page is
        // ahead of it.
        bool aheadNow = !after.rank || p < *after.rank;
        // A competitor missing from the older first page counts as 11th. As q never exceeds 11, an
        // app that ranked 11th or lower before is never reported as passed.
        int q = int(firstPage) + 1;
        for (std::size_t j = 0; j < older; ++j) {
            if (before.topApps[j].id == app.id) {
                q = int(j) + 1;
                break;
            }
        }
        if (!aheadNow || *before.rank >= q) continue;
        RankChange c = change(Kind::overtaken, pair);
        c.competitorId = app.id;
        c.competitor = name->second;
        out.push_back(std::move(c));
    }
}

// The same keyword can change in several markets, so the number of changes may exceed the number
// of phrases.
std::size_t distinctKeywords(const std::vector<const RankChange*>& group) {
    std::set<std::int64_t> ids;
    for (const auto* c : group) ids.insert(c->keywordId);
    return ids.size();
}

std::string groupLine(Kind kind, const std::vector<const RankChange*>& group,
                      const std::vector<RankChange>& all, int threshold) {
    const RankChange& first = *group.front();
    // A lone change uses its own sentence with its ranks added, except for overtaken, which goes
    // without them. Larger groups are summed up below: one keyword in two markets is still quoted
    // by name, while two keywords become "2 phrases".
    if (group.size() == 1) {
        if (kind == Kind::overtaken) return first.line();
        return first.line() + " (" + first.rankLine() + ")";
    }
    std::size_t k = distinctKeywords(group);
    std::string phrases = std::to_string(k) + " phrases";
    std::string subject = k == 1 ? quoted(first.phrase) : phrases;
    std::string markets = Alerts::marketList(all);
    std::string t = std::to_string(threshold);
    switch (kind) {
        case Kind::enteredTop10:
            return subject + " entered the top 10 in " + markets;
        case Kind::leftTop10:
            return subject + " left the top 10 in " + markets;
        case Kind::movedUp:
            return k == 1 ? subject + " climbed " + t + "+ places in " + markets
                          : phrases + " in your listing climbed " + t + "+ places in " + markets;
        case Kind::movedDown:
            return k == 1 ? subject + " fell " + t + "+ places in " + markets
                          : phrases + " in your listing fell " + t + "+ places in " + markets;
        case Kind::overtaken: {
            // Counted by name, so a competitor that passed the app on several keywords or markets
            // appears once.
            std::set<std::string> names;
            for (const auto* c : group)
                if (c->competitor) names.insert(*c->competitor);
            std::string who =
                names.size() == 1 ? *names.begin() : std::to_string(names.size()) + " competitors";
            return who + " passed you on " + subject + " in " + markets;
        }
    }
    return {};
}

}  // namespace

std::vector<RankChange> Alerts::diff(const std::vector<Pair>& pairs,
                                     const std::map<std::string, std::string>& competitors, int threshold,
                                     const std::set<Kind>& kinds, const std::vector<std::string>& markets) {
    // A threshold of 0 would let an unmoved rank through move(), where a difference of 0 would be
    // labelled movedDown.
    int t = std::max(1, threshold);
    std::vector<RankChange> out;
    for (const auto& pair : pairs) {
        if (pair.keyword.hidden || !pair.before) continue;
        const CheckRecord& before = *pair.before;
        const CheckRecord& after = pair.after;
        // The older day must be strictly earlier, so two readings of the same day give no change.
        if (before.store != after.store || !(before.day < after.day)) continue;
        // If the searched term was changed in between, the two ranks belong to different searches.
        if (TextTools::norm(before.term) != TextTools::norm(after.term)) continue;
        if (before.resultsSeen < 0 || after.resultsSeen < 0) continue;
        // This has to come before the ranks are read: a cut-short search has no rank, would count
        // as 201 and would look like a steep fall.
        if (depthLimited(before) || depthLimited(after)) continue;
        int b = before.rank.value_or(unranked);
        int a = after.rank.value_or(unranked);
        // A crossing replaces the move, but the competitor check runs either way. A drop from 5 to
        // 12 can therefore give one leftTop10 and several overtaken changes.
        if (!crossing(pair, b, a, kinds, out)) move(pair, b, a, t, kinds, out);
        overtaken(pair, competitors, kinds, out);
    }
    return sort(std::move(out), markets);
}

std::vector<RankChange> Alerts::sort(std::vector<RankChange> changes,
                                     const std::vector<std::string>& markets) {
    // A market that is not in the list gets the index past the end and sorts after all listed
    // ones. With an empty list every place is 0, and the market code decides.
    auto place = [&markets](const std::string& m) {
        auto it = std::find(markets.begin(), markets.end(), m);
        return std::size_t(it - markets.begin());
    };
    struct Keyed {
        int kind;
        std::size_t place;
        std::string market, phrase, competitor;
        RankChange change;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(changes.size());
    for (auto& c : changes) {
        // The move of c must stay last: a braced list is evaluated left to right, so the keys are
        // read before c is emptied.
        keyed.push_back(Keyed{kindIndex(c.kind), markets.empty() ? 0 : place(c.storefront),
                              composed(c.storefront), composed(c.phrase), composed(c.competitor.value_or("")),
                              std::move(c)});
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& x, const Keyed& y) {
        return std::tie(x.kind, x.place, x.market, x.phrase, x.competitor) <
               std::tie(y.kind, y.place, y.market, y.phrase, y.competitor);
    });
    std::vector<RankChange> out;
    out.reserve(keyed.size());
    for (auto& k : keyed) out.push_back(std::move(k.change));
    return out;
}

std::vector<std::string> Alerts::lines(const std::vector<RankChange>& changes, int threshold) {
    std::vector<std::string> out;
    for (Kind kind : allCases<Kind>()) {
        // The pointers refer to the caller's vector and keep its order; the copies exist because
        // marketList() takes changes by value in a vector.
        std::vector<const RankChange*> group;
        std::vector<RankChange> copies;
        for (const auto& c : changes)
            if (c.kind == kind) group.push_back(&c), copies.push_back(c);
        if (!group.empty()) out.push_back(groupLine(kind, group, copies, threshold));
    }
    return out;
}

std::optional<AlertNote> Alerts::note(std::int64_t appId, const std::string& appName,
                                      const std::string& store, const std::vector<RankChange>& changes,
                                      int threshold) {
    if (changes.empty()) return std::nullopt;
    AlertNote n;
    n.appId = appId;
    n.store = store;
    n.title = shortName(appName) + (store == "play" ? " \u00B7 Google Play" : "");
    auto body = lines(changes, threshold);
    for (std::size_t i = 0; i < body.size(); ++i) n.body += (i ? "\n" : "") + body[i];
    // Counts changes, not body lines: five changes of two kinds give two lines and a count of 5.
    n.count = int(changes.size());
    return n;
}

std::string Alerts::summary(const std::vector<RankChange>& changes) {
    int entered = 0, left = 0, moves = 0;
    std::set<std::string> names;
    std::set<std::pair<std::int64_t, std::string>> passedOn;
    bool anyOvertaken = false;
    for (const auto& c : changes) {
        if (c.kind == Kind::enteredTop10) ++entered;
        if (c.kind == Kind::leftTop10) ++left;
        if (c.kind == Kind::movedUp || c.kind == Kind::movedDown) ++moves;
        if (c.kind == Kind::overtaken) {
            anyOvertaken = true;
            if (c.competitor) names.insert(*c.competitor);
            passedOn.emplace(c.keywordId, c.storefront);
        }
    }
    // Parts with a zero count are left out, so an empty list of changes gives an empty string.
    std::vector<std::string> parts;
    if (entered) parts.push_back(std::to_string(entered) + " entered the top 10");
    if (left) parts.push_back(std::to_string(left) + " left the top 10");
    if (moves) parts.push_back(moves == 1 ? std::string("1 big move") : std::to_string(moves) + " big moves");
    if (anyOvertaken) {
        std::string part = names.size() == 1 ? std::string("a competitor passed you")
                                             : std::to_string(names.size()) + " competitors passed you";
        if (passedOn.size() >= 2) part += " on " + std::to_string(passedOn.size()) + " phrases";
        parts.push_back(part);
    }
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) out += (i ? " \u00B7 " : "") + parts[i];
    return out;
}

std::string Alerts::shortName(const std::string& name) {
    // Tried in this order, not by position in the name: "Foo - Bar: Baz" gives "Foo - Bar",
    // because the colon comes first. The spaces around the dashes keep a name like "Wi-Fi Map"
    // whole.
    static const char* const separators[] = {":", " \u2013 ", " \u2014 ", " - ", " | "};
    for (const char* separator : separators) {
        auto at = name.find(separator);
        if (at == std::string::npos) continue;
        std::string head = TextTools::trimBlanks(name.substr(0, at));
        // A separator at the very start leaves no head, so the next one is tried.
        if (!head.empty()) return head;
    }
    return TextTools::trimBlanks(name);
}

std::string Alerts::marketList(const std::vector<RankChange>& changes) {
    // A vector with a linear search, because a set would lose the order of appearance that decides
    // which four markets are named.
    std::vector<std::string> markets;
    for (const auto& c : changes)
        if (std::find(markets.begin(), markets.end(), c.storefront) == markets.end())
            markets.push_back(c.storefront);
    std::string out;
    for (std::size_t i = 0; i < markets.size() && i < listedMarkets; ++i)
        out += (i ? ", " : "") + Markets::displayCode(markets[i]);
    if (markets.size() > listedMarkets) out += " +" + std::to_string(markets.size() - listedMarkets);
    return out;
}

}  // namespace stillbrook
