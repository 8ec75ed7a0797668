// Rank-change records, detection, ordering and texts.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "stillbrook/alerts/AlertSettings.h"
#include "stillbrook/alerts/Alerts.h"
#include "stillbrook/model/JSON.h"

namespace {

using namespace stillbrook;
using Kind = RankChange::Kind;

// Used as the kinds filter of Alerts::diff. The diff test copies it and erases the two top 10
// kinds to see what is reported in their place.
const std::set<Kind> allKinds{Kind::enteredTop10, Kind::leftTop10, Kind::overtaken, Kind::movedUp,
                              Kind::movedDown};

// The order of top is the order of places, so its first id stands at place 1. An empty rank means
// the app was not found among the results. resultsSeen is 50 so that the reading counts as usable;
// the skip test sets it to -1 to get the opposite.
CheckRecord reading(const std::string& day, std::optional<int> rank, std::vector<std::string> top = {},
                    const std::string& market = "us") {
    CheckRecord c;
    c.keywordId = 1;
    c.storefront = market;
    c.day = day;
    c.term = "photo editor";
    c.rank = rank;
    c.resultsSeen = 50;
    for (auto& id : top) c.topApps.push_back(StoreApp{id, "App " + id});
    return c;
}

// Both readings share keyword, term, storefront and store and lie one day apart, which diff needs
// before it compares them. The skip test breaks one of these conditions at a time, so a new
// condition in diff has to be met here too.
Alerts::Pair pair(std::optional<int> before, std::optional<int> after,
                  const std::string& section = "listing") {
    Alerts::Pair p;
    p.keyword.id = 1;
    p.keyword.label = "photo editor";
    p.keyword.section = section;
    p.before = reading("2026-03-01", before);
    p.after = reading("2026-03-02", after);
    return p;
}

std::vector<Kind> kinds(const std::vector<RankChange>& changes) {
    std::vector<Kind> out;
    for (const auto& c : changes) out.push_back(c.kind);
    return out;
}

// Absent and null fields take their defaults, a threshold of 0 is raised to 1, and a field of the
// wrong type refuses the whole object instead of falling back.
TEST(AlertSettingsTest, DecodingDefaultsAndRefusals) {
    auto empty = JSON::decode<AlertSettings>(std::string("{}"));
    ASSERT_TRUE(empty);
    EXPECT_EQ(*empty, AlertSettings());
    EXPECT_EQ(JSON::decode<AlertSettings>(std::string(R"({"moveThreshold":0})"))->moveThreshold, 1);
    auto on = JSON::decode<AlertSettings>(std::string(R"({"enabled":true,"top10":null})"));
    EXPECT_TRUE(on->enabled);
    EXPECT_TRUE(on->top10);
    EXPECT_FALSE(JSON::decode<AlertSettings>(std::string(R"({"top10":"yes"})")));
    AlertSettings off;
    // The kinds come from the three switches alone: with them off the set is empty although
    // enabled is true.
    off.top10 = off.moves = off.competitors = false;
    off.enabled = true;
    EXPECT_TRUE(off.kinds().empty());
    // The keys come out in alphabetical order, so the stored text does not depend on the order of
    // the fields in the struct.
    EXPECT_EQ(JSON::encode(AlertSettings()),
              R"({"competitors":true,"enabled":false,"moveThreshold":10,"moves":true,"top10":true})");
}

// One record is changed step by step, so each expectation rests on the assignments above it, and
// moving a line changes what the later ones test. The id ends in a bar because its last part, the
// competitor, is still empty.
TEST(RankChangeTest, Texts) {
    RankChange c;
    c.kind = Kind::movedUp;
    c.keywordId = 4;
    c.phrase = "photo editor";
    c.storefront = "us";
    c.store = "ios";
    c.day = "2026-03-02";
    c.after = 8;
    EXPECT_EQ(c.what(), "now ranks");
    EXPECT_EQ(c.line(), "\u201Cphoto editor\u201D now ranks in US");
    EXPECT_EQ(c.rankLine(), "not ranked \u2192 #8");
    EXPECT_EQ(c.id(), "movedUp|4|us|ios|2026-03-02|");
    // With both ranks known the text gives the distance: 20 - 8 = 12 places.
    c.before = 20;
    EXPECT_EQ(c.line(), "\u201Cphoto editor\u201D climbed 12 places in US");
    c.kind = Kind::movedDown;
    c.after.reset();
    EXPECT_EQ(c.what(), "dropped out of the results");
    // A missing rank counts as place 201 here, so leaving from place 20 gives 201 - 20 = 181. With
    // both ranks missing the distance is 0, as the empty record below shows.
    EXPECT_EQ(c.places(), 181);
    c.kind = Kind::overtaken;
    EXPECT_EQ(c.what(), "A competitor passed you");
    c.competitor = "Snapseed";
    EXPECT_EQ(c.line(), "Snapseed passed you on \u201Cphoto editor\u201D in US");
    RankChange none;
    EXPECT_EQ(none.places(), 0);
    EXPECT_EQ(none.rankLine(), "not ranked \u2192 not ranked");

    // after was reset above, so its key has to be left out of the JSON, and reading it back must
    // give an equal record. An unknown kind gives no record at all, and a digest without its
    // compared count is refused likewise.
    auto json = c.toJson();
    EXPECT_FALSE(json.contains("after"));
    EXPECT_EQ(RankChange::fromJson(json), c);
    json["kind"] = "sideways";
    EXPECT_FALSE(RankChange::fromJson(json));
    ChangeDigest d{1, "App", "ios", "2026-03-02T00:00:00Z", 3, {c}};
    auto dj = d.toJson();
    EXPECT_EQ(ChangeDigest::fromJson(dj), d);
    dj.erase("compared");
    EXPECT_FALSE(ChangeDigest::fromJson(dj));
}

// A pair that crosses the top 10 border reports the crossing alone, even when it also moved far
// enough: 12 to 8 is 4 places against a threshold of 3, yet only enteredTop10 comes out. With the
// crossing kinds switched off the same pair falls back to movedUp. Moves are not reported for the
// "idea" section, and a threshold of 0 still reports a move of one place.
TEST(AlertsDiffTest, CrossingsMovesAndSkips) {
    auto noTop10 = allKinds;
    noTop10.erase(Kind::enteredTop10);
    noTop10.erase(Kind::leftTop10);
    struct Case {
        std::optional<int> before, after;
        std::string section;
        std::set<Kind> kinds;
        int threshold;
        std::vector<Kind> expected;
    } cases[] = {
        {12, 8, "listing", allKinds, 3, {Kind::enteredTop10}},
        {12, 8, "listing", noTop10, 3, {Kind::movedUp}},
        {5, std::nullopt, "listing", allKinds, 3, {Kind::leftTop10}},
        {5, std::nullopt, "listing", noTop10, 3, {Kind::movedDown}},
        {30, 50, "idea", allKinds, 3, {}},
        {std::nullopt, std::nullopt, "listing", allKinds, 1, {}},
        {30, 29, "listing", allKinds, 0, {Kind::movedUp}},
        {30, 29, "listing", allKinds, 2, {}},
    };
    for (const auto& c : cases) {
        // The rivals map is empty, so overtaken cannot appear although allKinds contains it.
        auto changes = Alerts::diff({pair(c.before, c.after, c.section)}, {}, c.threshold, c.kinds, {"us"});
        EXPECT_EQ(kinds(changes), c.expected);
    }
    auto down = Alerts::diff({pair(5, std::nullopt)}, {}, 3, noTop10, {"us"});
    EXPECT_EQ(down[0].line(), "\u201Cphoto editor\u201D dropped out of the results in US");

    // Each pair below would give a change if it were not for the one field altered: 20 to 2 enters
    // the top 10 and 5 to unranked leaves it. The depth note matters because a missing rank then
    // only says that the app was not within the results read.
    auto sameDay = pair(20, 2);
    sameDay.before->day = sameDay.after.day;
    auto otherStore = pair(20, 2);
    otherStore.before->store = "play";
    auto truncated = pair(5, std::nullopt);
    truncated.after.note = "depth limited to 100";
    auto renamed = pair(20, 2);
    renamed.after.term = "photo editors";
    auto hidden = pair(20, 2);
    hidden.keyword.hidden = true;
    auto blanked = pair(20, 2);
    blanked.before->resultsSeen = -1;
    for (const auto& p : {sameDay, otherStore, truncated, renamed, hidden, blanked})
        EXPECT_TRUE(Alerts::diff({p}, {}, 3, allKinds, {"us"}).empty());
}

// The rival was 5th behind the app's 3rd and is now 1st ahead of its 4th, so it passed. The ids x
// and b also stand above the app but are not in the rivals map and are ignored. The app's own fall
// of one place is below the threshold.
TEST(AlertsDiffTest, CompetitorsThatPassed) {
    std::map<std::string, std::string> rivals{{"r1", "Rival"}, {"r2", "Other"}};
    Alerts::Pair p = pair(3, 4, "idea");
    p.before->topApps = reading("", {}, {"x", "a", "b", "c", "r1"}).topApps;
    p.after.topApps = reading("", {}, {"r1", "x", "b", "me"}).topApps;
    auto changes = Alerts::diff({p}, rivals, 3, allKinds, {"us"});
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].kind, Kind::overtaken);
    EXPECT_EQ(changes[0].competitorId, "r1");
    EXPECT_EQ(changes[0].competitor, "Rival");

    // Unranked now (not depth-limited): every rival in the newer top 10
    // whose earlier place was worse than the app's earlier rank passed.
    Alerts::Pair gone = pair(3, std::nullopt, "idea");
    // Neither rival is in the older list, so both count as worse than the app's 3rd place.
    gone.before->topApps = reading("", {}, {"a", "b", "me"}).topApps;
    gone.after.topApps = reading("", {}, {"r2", "r1"}).topApps;
    EXPECT_EQ(kinds(Alerts::diff({gone}, rivals, 3, {Kind::overtaken}, {"us"})),
              (std::vector<Kind>{Kind::overtaken, Kind::overtaken}));
    // An app that ranked 11th or worse is never passed by a newcomer (q = 11).
    Alerts::Pair deep = pair(11, std::nullopt, "idea");
    // The rival missing from the older list counts as 11th, and 11 is not worse than the app's own
    // 11, so nothing is reported.
    deep.before->topApps = reading("", {}, {"a"}).topApps;
    deep.after.topApps = reading("", {}, {"r1"}).topApps;
    EXPECT_TRUE(Alerts::diff({deep}, rivals, 3, {Kind::overtaken}, {"us"}).empty());
}

// Ranks are fixed at 12 and 4, which fits enteredTop10 and is a climb of 8 places. The text
// functions go by the kind given and do not check it against the ranks.
RankChange made(Kind kind, int64_t keyword, const std::string& market, const std::string& phrase,
                std::optional<std::string> competitor = std::nullopt) {
    RankChange c;
    c.kind = kind;
    c.keywordId = keyword;
    c.storefront = market;
    c.phrase = phrase;
    c.competitor = competitor;
    c.before = 12;
    c.after = 4;
    return c;
}

TEST(AlertsTextTest, SortLinesNoteSummary) {
    std::vector<RankChange> six;
    for (const char* m : {"it", "jp", "fr", "de", "gb", "us"})
        six.push_back(made(Kind::enteredTop10, 1, m, "photo"));
    // The input runs in the reverse of the given storefront order, so a sort that did nothing
    // would fail. The result is a new list: six[0] is still "it" below.
    auto sorted = Alerts::sort(six, {"us", "gb", "de", "fr", "jp", "it"});
    EXPECT_EQ(sorted.front().storefront, "us");
    // Changes of one kind and phrase fold into one line that names four storefronts and counts the
    // rest: 6 - 4 gives "+2". A line for a single change shows its ranks instead.
    EXPECT_EQ(Alerts::lines(sorted, 3),
              std::vector<std::string>{"\u201Cphoto\u201D entered the top 10 in US, GB, DE, FR +2"});
    EXPECT_EQ(Alerts::lines({six[0]}, 3),
              std::vector<std::string>{"\u201Cphoto\u201D entered the top 10 in IT (#12 \u2192 #4)"});

    // Rival occurs twice but counts once: 2 competitors, 3 phrases, 2 storefronts.
    std::vector<RankChange> passed{made(Kind::overtaken, 1, "us", "a", "Rival"),
                                   made(Kind::overtaken, 2, "us", "b", "Other"),
                                   made(Kind::overtaken, 3, "gb", "c", "Rival")};
    EXPECT_EQ(Alerts::lines(passed, 3),
              std::vector<std::string>{"2 competitors passed you on 3 phrases in US, GB"});
    // "5+" is the threshold handed to lines, not the distance moved, which is 8 places for both.
    std::vector<RankChange> moves{made(Kind::movedUp, 1, "us", "a"), made(Kind::movedUp, 2, "us", "b")};
    EXPECT_EQ(Alerts::lines(moves, 5),
              std::vector<std::string>{"2 phrases in your listing climbed 5+ places in US"});

    EXPECT_EQ(Alerts::summary({made(Kind::movedUp, 1, "us", "a"), made(Kind::movedDown, 1, "gb", "a")}),
              "2 big moves");
    EXPECT_EQ(Alerts::summary({six[0], six[1], moves[0], passed[0]}),
              "2 entered the top 10 \u00B7 1 big move \u00B7 a competitor passed you");
    EXPECT_EQ(Alerts::summary({}), "");

    // count is the number of changes, not of lines: these two changes fold into a single line. No
    // changes give no note.
    auto note = Alerts::note(7, "Photo Lab: Editor", "play", moves, 5);
    ASSERT_TRUE(note);
    EXPECT_EQ(note->title, "Photo Lab \u00B7 Google Play");
    EXPECT_EQ(note->count, 2);
    EXPECT_FALSE(Alerts::note(7, "x", "ios", {}, 5));
}

// The name is cut at its first separator, but not at one that stands at the very start, since
// nothing would be left: ": Lab - Photo" is cut at the dash instead.
TEST(AlertsTextTest, ShortNames) {
    EXPECT_EQ(Alerts::shortName("Photo Lab: Editor"), "Photo Lab");
    EXPECT_EQ(Alerts::shortName("Lab \u2013 Photo | X"), "Lab");
    EXPECT_EQ(Alerts::shortName(": Lab - Photo"), ": Lab");
    EXPECT_EQ(Alerts::shortName("  :Only\u00A0 "), ":Only");
    EXPECT_EQ(Alerts::shortName("A:B"), "A");
    // Every horizontal white space is trimmed; line breaks and other
    // characters stay.
    struct Case {
        const char* name;
        const char* expected;
    } cases[] = {
        {"Foto\u3000: Editor", "Foto"},
        {"\u2003Foto\u2009\u205F: Editor", "Foto"},
        {"\u1680\tFoto\u202F\u00A0", "Foto"},
        {"Foto\n: Editor", "Foto\n"},
        {"\u200BFoto\u200B", "\u200BFoto\u200B"},  // a zero-width space is no white space
        {"\u3000\u3000", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(Alerts::shortName(c.name), c.expected) << c.name;
}

}  // namespace
