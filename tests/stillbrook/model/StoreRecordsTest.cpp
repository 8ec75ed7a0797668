/*
 * Checks store apps, check records and listings in their JSON, database row and pooled forms.
 * Sample builders feed the exact-text and round-trip tests, and the strictness tests spoil a valid
 * value one key at a time. Later tests run the same app lists through two routes, the direct
 * writer against the tree writer and the direct reader against the general decoder, so neither
 * fast route can change a result unnoticed. The pool turns list text into indexes, which must lead
 * back to the same apps.
 */
#include <gtest/gtest.h>

#include <limits>
#include <nlohmann/json.hpp>

#include "stillbrook/model/CheckRecord.h"
#include "stillbrook/model/JSON.h"
#include "stillbrook/model/Listing.h"
#include "stillbrook/model/StoreApp.h"
#include "stillbrook/values/Row.h"

using namespace stillbrook;
using nlohmann::json;

namespace {

// Leaves subtitle and some other optionals absent, so that the expected texts also show them being
// left out. The check record tests embed this app, so a changed value here must be changed in
// their expected text too.
StoreApp sampleStoreApp() {
    StoreApp app;
    app.id = "284882215";
    app.name = "Lumen";
    app.developer = "Lumen Labs";
    app.ratingCount = 1200;
    app.rating = 4.5;
    app.iconURL = "https://is1.example.com/image/thumb/x.png";
    app.bundleId = "com.lumen.app";
    return app;
}

TEST(StoreApp, EncodesSortedKeysAndUnescapedSlashes) {
    // Member order does not matter to the output: keys are sorted by name. Slashes stay as / and
    // are not written as \/, which JSON would also allow.
    EXPECT_EQ(JSON::encode(sampleStoreApp()),
              R"({"bundleId":"com.lumen.app","developer":"Lumen Labs",)"
              R"("iconURL":"https://is1.example.com/image/thumb/x.png","id":"284882215","name":"Lumen",)"
              R"("rating":4.5,"ratingCount":1200})");
}

TEST(StoreApp, StoredTextOfRatingsAndNonFiniteValues) {
    StoreApp app;
    app.id = "1";
    app.name = "A";
    app.rating = 4.0;
    // A whole rating is written without a decimal point, 4.0 as 4, so the reader has to accept an
    // integer there. The zero ratingCount is written because the key is required.
    EXPECT_EQ(JSON::encode(app), R"({"id":"1","name":"A","rating":4,"ratingCount":0})");
    // JSON has no form for NaN. The result is the text null for the whole value, not just for the
    // rating, and one such app costs a list all its apps.
    app.rating = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(JSON::encode(app), "null");
    EXPECT_EQ(JSON::encode(std::vector<StoreApp>{app}), "null");
}

TEST(StoreApp, NullOrMissingOptionalsReadAbsentAndStayOutOnWrite) {
    // A null rating and a missing subtitle both read as absent, and the null is not kept when the
    // app is written again.
    auto app = StoreApp::fromJson(json::parse(R"({"id":"1","name":"A","ratingCount":0,"rating":null})"));
    ASSERT_TRUE(app);
    EXPECT_EQ(app->rating, std::nullopt);
    EXPECT_EQ(app->subtitle, std::nullopt);
    EXPECT_EQ(JSON::encode(*app), R"({"id":"1","name":"A","ratingCount":0})");
}

TEST(StoreApp, StrictDecoding) {
    // The first three texts each lack a required key: name, id or count. The others have a wrong
    // type, which is never converted: a numeric id or a quoted count is refused, and so is a bad
    // optional such as a numeric installs.
    const char* failing[] = {
        R"({"name":"A","ratingCount":0})",
        R"({"id":"1","ratingCount":0})",
        R"({"id":"1","name":"A"})",
        R"({"id":1,"name":"A","ratingCount":0})",
        R"({"id":"1","name":"A","ratingCount":"3"})",
        R"({"id":"1","name":"A","ratingCount":0,"rating":"4.5"})",
        R"({"id":"1","name":"A","ratingCount":0,"installs":5})",
    };
    for (const char* text : failing) EXPECT_FALSE(StoreApp::fromJson(json::parse(text))) << text;
    // A rating written as a whole number is still a number.
    EXPECT_EQ(StoreApp::fromJson(json::parse(R"({"id":"1","name":"A","ratingCount":0,"rating":4})"))->rating,
              4.0);
}

// A record with its main fields set and the note, reason and autocomplete fields left absent.
// Tests change their own copy or its JSON, and FullRowReadsEveryColumn repeats these values column
// by column.
CheckRecord sampleRecord() {
    CheckRecord r;
    r.id = 11;
    r.keywordId = 5;
    r.storefront = "us";
    r.store = "ios";
    r.day = "2025-03-14";
    r.term = "photo editor";
    r.rank = 7;
    r.resultsSeen = 180;
    r.demand = 55;
    r.demandSource = DemandSource::appleAdsAccount;
    r.difficulty = 40;
    r.verdict = Verdict::win;
    r.topApps = {sampleStoreApp()};
    return r;
}

TEST(CheckRecord, JsonTextAndRoundTrip) {
    CheckRecord r = sampleRecord();
    // The stored word for a demand source differs from its enumerator: appleAdsAccount is written
    // as appleads_web. Changing the word would make records already stored unreadable as JSON,
    // while renaming the enumerator would not.
    EXPECT_EQ(
        JSON::encode(r),
        R"({"day":"2025-03-14","demand":55,"demandSource":"appleads_web","difficulty":40,"id":11,)"
        R"("keywordId":5,"rank":7,"resultsSeen":180,"store":"ios","storefront":"us","term":"photo editor",)"
        R"("topApps":[{"bundleId":"com.lumen.app","developer":"Lumen Labs",)"
        R"("iconURL":"https://is1.example.com/image/thumb/x.png","id":"284882215","name":"Lumen",)"
        R"("rating":4.5,"ratingCount":1200}],"verdict":"win"})");
    // Fills optionals that the sample leaves absent, so that the round trip covers them as well.
    r.note = "depth limited to 25";
    r.reason = "r";
    r.autocomplete = 3;
    r.ratingsProxy = 4;
    r.autocompleteEstimate = 5;
    r.autocompleteNote = "n";
    EXPECT_EQ(CheckRecord::fromJson(json::parse(JSON::encode(r))), r);
}

TEST(CheckRecord, StrictDecoding) {
    // The sample has each of these required keys, so each failure comes from the erased one. Rank,
    // demand, difficulty and verdict are not in the list because they may be absent.
    const json base = sampleRecord().toJson();
    for (const char* key : {"id", "keywordId", "storefront", "store", "day", "term", "resultsSeen",
                            "demandSource", "topApps"}) {
        json j = base;
        j.erase(key);
        EXPECT_FALSE(CheckRecord::fromJson(j)) << key;
    }
    // Each check starts again from the base, so that an earlier spoiled key cannot cause a later
    // refusal.
    json j = base;
    j["demandSource"] = "apple";
    EXPECT_FALSE(CheckRecord::fromJson(j));
    j = base;
    // Enum words are matched with their case, so Win is refused although win is valid. A null
    // verdict is different: it reads as absent.
    j["verdict"] = "Win";
    EXPECT_FALSE(CheckRecord::fromJson(j));
    j = base;
    j["verdict"] = nullptr;
    ASSERT_TRUE(CheckRecord::fromJson(j));
    EXPECT_EQ(CheckRecord::fromJson(j)->verdict, std::nullopt);
    j = base;
    // The apps are decoded as strictly as the record, so one incomplete app refuses all of it.
    j["topApps"][0].erase("ratingCount");
    EXPECT_FALSE(CheckRecord::fromJson(j));
}

TEST(CheckRecord, RowReaderFallbacks) {
    // An empty row still gives a usable record. The store falls back to ios and not to an empty
    // string, and the demand source to none, while rank and verdict stay absent.
    CheckRecord empty = CheckRecord::fromRow(Row{});
    EXPECT_EQ(empty.store, "ios");
    EXPECT_EQ(empty.demandSource, DemandSource::none);
    EXPECT_EQ(empty.rank, std::nullopt);
    EXPECT_EQ(empty.verdict, std::nullopt);
    EXPECT_TRUE(empty.topApps.empty());
    EXPECT_EQ(empty.storefront, "");
    EXPECT_EQ(empty.resultsSeen, 0);

    // A number stored as text is converted, unlike in JSON decoding, where a quoted number is
    // refused.
    EXPECT_EQ(CheckRecord::fromRow(Row{{"rank", "7"}}).rank, 7);
    EXPECT_EQ(CheckRecord::fromRow(Row{{"rank", SQLValue()}}).rank, std::nullopt);
    EXPECT_EQ(CheckRecord::fromRow(Row{{"demand_source", SQLValue()}}).demandSource, DemandSource::none);
    // An unknown word falls back to none here, while fromJson refuses the record for it. The
    // verdict below follows the same split and becomes absent.
    EXPECT_EQ(CheckRecord::fromRow(Row{{"demand_source", "Apple"}}).demandSource, DemandSource::none);
    EXPECT_EQ(CheckRecord::fromRow(Row{{"demand_source", "appleads"}}).demandSource, DemandSource::appleAds);
    EXPECT_EQ(CheckRecord::fromRow(Row{{"verdict", "Win"}}).verdict, std::nullopt);
    EXPECT_EQ(CheckRecord::fromRow(Row{{"verdict", "swap"}}).verdict, Verdict::swap);
}

TEST(CheckRecord, TopAppsColumnIsReadWholeOrEmpty) {
    const std::string good = JSON::encode(std::vector<StoreApp>{sampleStoreApp(), sampleStoreApp()});
    // The list is read in full or not at all. In the fifth case the first app is good but the
    // second has no ratingCount, so the size is 0 and not 1. A single app outside an array also
    // gives 0.
    const std::pair<SQLValue, size_t> cases[] = {
        {SQLValue(good), 2},
        {SQLValue(), 0},
        {SQLValue("not json"), 0},
        {SQLValue(R"({"id":"1","name":"A","ratingCount":0})"), 0},
        {SQLValue(R"([{"id":"1","name":"A","ratingCount":0},{"id":"2","name":"B"}])"), 0},
        {SQLValue("[]"), 0},
    };
    for (const auto& [column, count] : cases) {
        CheckRecord r =
            CheckRecord::fromRow(Row{{"top_apps", column}, {"term", "photo editor"}, {"rank", 3}});
        EXPECT_EQ(r.topApps.size(), count) << column.string().value_or("<null>");
        // A bad list must not spoil its neighbours: the other columns of the row are still read.
        EXPECT_EQ(r.term, "photo editor");
        EXPECT_EQ(r.rank, 3);
    }
}

TEST(CheckRecord, FullRowReadsEveryColumn) {
    // Nothing is set here for checked_at or source, so the final comparison also shows that those
    // two columns do not alter the record.
    CheckRecord expected = sampleRecord();
    expected.note = "n";
    Row row{{"id", 11},
            {"keyword_id", 5},
            {"storefront", "us"},
            {"store", "ios"},
            {"day", "2025-03-14"},
            {"term", "photo editor"},
            {"rank", 7},
            {"results_seen", 180},
            {"demand", 55},
            {"demand_source", "appleads_web"},
            {"difficulty", 40},
            {"verdict", "win"},
            {"top_apps", JSON::encode(expected.topApps)},
            {"note", "n"},
            {"checked_at", "2025-03-14T09:00:00Z"},
            {"source", "check"}};
    EXPECT_EQ(CheckRecord::fromRow(row), expected);
}

TEST(CheckRecord, MatchesComplete) {
    // A note marks the matches as incomplete when it contains the words depth limited to, at its
    // start or further in. The case must match, and the words must all be there: depth limited
    // alone still counts as complete. An absent or empty note means complete.
    const std::pair<std::optional<std::string>, bool> cases[] = {
        {std::nullopt, true},
        {"", true},
        {"Search API failed; depth limited to 25 web results", false},
        {"depth limited to", false},
        {"DEPTH LIMITED TO 25", true},
        {"depth limited", true},
    };
    for (const auto& [note, complete] : cases) {
        CheckRecord r;
        r.note = note;
        EXPECT_EQ(r.matchesComplete(), complete) << note.value_or("<none>");
    }
}

TEST(Listing, EmptyAndAbsentKeywordFieldsDiffer) {
    // Filled by position: locale, source and name come first, fetchedAt last, and the four
    // optionals between them are absent.
    Listing absent{"en-US",      "asc",        "Lumen",      std::nullopt,
                   std::nullopt, std::nullopt, std::nullopt, "2026-10-26T07:00:00Z"};
    Listing empty = absent;
    // An empty keyword field is a known value and an absent one is not, so the two must stay
    // unequal and be written differently: an empty string against no key.
    empty.keywords = "";
    EXPECT_NE(absent, empty);
    EXPECT_EQ(JSON::encode(absent),
              R"({"fetchedAt":"2026-10-26T07:00:00Z","locale":"en-US","name":"Lumen","source":"asc"})");
    EXPECT_EQ(
        JSON::encode(empty),
        R"({"fetchedAt":"2026-10-26T07:00:00Z","keywords":"","locale":"en-US","name":"Lumen","source":"asc"})");
    // Both forms are read back, since a decoder that turned an empty string into absent would pass
    // one of these checks and fail the other.
    EXPECT_EQ(Listing::fromJson(empty.toJson()), empty);
    EXPECT_EQ(Listing::fromJson(absent.toJson()), absent);
    for (const char* key : {"locale", "source", "fetchedAt"}) {
        json j = empty.toJson();
        j.erase(key);
        EXPECT_FALSE(Listing::fromJson(j)) << key;
    }
}

}  // namespace

// The direct writer of top apps gives exactly the tree writer's text.
TEST(StoreAppListText, MatchesTheTreeWriter) {
    // Mixes characters that JSON must escape, the quote, newline and tab, with a slash and a
    // non-ASCII dash that are written as they are. Every member has a value, so every key is
    // written.
    stillbrook::StoreApp full{"1000000001",
                              "Lumen \u2014 \"Photo\"\n/Editor",
                              std::string("Tab\there"),
                              std::string("Lumen Labs"),
                              1234,
                              4.7,
                              std::string("https://x/y.png"),
                              std::string("Photo & Video"),
                              std::string("com.lumen"),
                              std::string("https://a/b"),
                              std::string("1M+")};
    stillbrook::StoreApp bare;
    bare.id = bare.name = "com.play.app";
    stillbrook::StoreApp whole = bare;
    // Covers number and text edges: a whole rating that loses its decimal point, a negative count,
    // and control characters that have to be escaped.
    whole.rating = 4.0;
    whole.ratingCount = -3;
    whole.subtitle = std::string("\x01\x1f");
    // Plain texts around the eight-byte steps of the scan, non-ASCII text that
    // stands as it is, and one text to escape late in a list of plain ones.
    std::vector<stillbrook::StoreApp> plain;
    // The ASCII names are 0, 1, 7, 8, 9, 16 and 17 bytes long, which puts texts just before, on
    // and just after a step of eight. The subtitle adds one slash and so shifts each length by
    // one.
    for (std::string name :
         {"", "a", "abcdefg", "abcdefgh", "abcdefghi", "abcdefghijklmnop", "abcdefghijklmnopq",
          "Caf\u00e9 \u5199\u771f", "Fotoredaktor \u0424\u043e\u0442\u043e"}) {
        stillbrook::StoreApp app = full;
        app.name = name;
        app.subtitle = name + "/";
        app.rating = 1e21;
        // The smallest int has no positive counterpart in int, so a writer that negated it before
        // printing the digits would overflow.
        app.ratingCount = std::numeric_limits<int>::min();
        plain.push_back(app);
    }
    std::vector<stillbrook::StoreApp> lateEscape = plain;
    lateEscape.back().url = std::string("https://a/b?q=\"x\"");
    for (const auto& apps : std::vector<std::vector<stillbrook::StoreApp>>{
             {}, {full}, {bare, whole, full}, {bare}, plain, lateEscape}) {
        EXPECT_EQ(stillbrook::StoreApp::listText(apps),
                  stillbrook::JSON::write(stillbrook::StoreApp::listToJson(apps)));
    }
    // A name from a store answer that is not UTF-8 is written with a
    // replacement character by both, never as "null" for the whole list.
    stillbrook::StoreApp broken = bare;
    // The byte FF cannot occur in valid UTF-8.
    broken.name = "\xff";
    const std::string text = stillbrook::StoreApp::listText({bare, broken});
    EXPECT_EQ(text, stillbrook::JSON::write(stillbrook::StoreApp::listToJson({bare, broken})));
    // Equal texts are not enough, since both writers could have given null. This looks for the
    // three UTF-8 bytes of the replacement character U+FFFD in the name.
    EXPECT_NE(text.find("\"name\":\"\xEF\xBF\xBD\""), std::string::npos);
    // A rating that is not a number has no JSON form: the list is written as null.
    stillbrook::StoreApp infinite = bare;
    infinite.rating = std::numeric_limits<double>::infinity();
    EXPECT_EQ(stillbrook::StoreApp::listText({bare, infinite}), "null");
}

// A board in every market holds a hundred thousand lists of the same few
// rivals: each distinct app is held once, however many lists name it.
TEST(StoreAppPool, HoldsEachDistinctAppOnce) {
    StoreApp a, b;
    a.id = "1";
    a.name = "A";
    b.id = "2";
    b.name = "B";
    b.ratingCount = 9;
    StoreApp renamed = a;
    renamed.name = "A again";
    StoreAppPool pool;
    std::vector<std::uint32_t> seen;
    // Indexes are handed out at first sight, so a gets 0 and b gets 1. The four lists then give 0
    // 1, 1 0, 0 and 1 0 1, which joined make the expected sequence. An app repeated within one
    // list is repeated in the indexes too.
    for (const auto& list : std::vector<std::vector<StoreApp>>{{a, b}, {b, a}, {a}, {b, a, b}}) {
        auto indexes = pool.list(StoreApp::listText(list));
        ASSERT_TRUE(indexes);
        seen.insert(seen.end(), indexes->begin(), indexes->end());
    }
    EXPECT_EQ(pool.size(), 2u);
    EXPECT_EQ(seen, (std::vector<std::uint32_t>{0, 1, 1, 0, 0, 1, 0, 1}));
    EXPECT_EQ(pool[0], a);
    EXPECT_EQ(pool[1], b);
    // The same id with another name is another app, kept as it was read.
    auto other = pool.list(StoreApp::listText({renamed}));
    ASSERT_TRUE(other);
    // Looked up through the returned index, which shows that the new app was added beside the old
    // one and did not replace it.
    EXPECT_EQ(pool[other->at(0)], renamed);
    EXPECT_EQ(pool.size(), 3u);
    // Only the first apps asked for are held; the rest of the list must still read.
    StoreApp third = b;
    third.id = "3";
    // With a limit of 2, b is found at index 1 and the renamed app at 2. The third app is new but
    // lies past the limit, so it gets no index and the pool stays at 3.
    auto firstTwo = pool.list(StoreApp::listText({b, renamed, third}), 2);
    ASSERT_TRUE(firstTwo);
    EXPECT_EQ(*firstTwo, (std::vector<std::uint32_t>{1, 2}));
    EXPECT_EQ(pool.size(), 3u);
    // The limit of 1 is met by a good first app, yet the empty object after it still refuses the
    // list.
    EXPECT_FALSE(pool.list("[{\"id\":\"1\",\"name\":\"A\",\"ratingCount\":0},{}]", 1));
    // A bad list gives nothing, as listFromText gives it.
    EXPECT_FALSE(pool.list("[{\"id\":\"1\",\"name\":\"A\",\"ratingCount\":0},{}]"));
}

// The direct reader of top apps reads every text exactly as the general
// decoder does: the form the writer gives, and every other form through the
// general decoder; so does a pool of the apps read.
TEST(StoreAppListFromText, ReadsAsTheGeneralDecoder) {
    // Nothing in this app needs escaping, though some of its text is not ASCII. The escaped copy
    // below adds a tab and quotes to cover the other form.
    StoreApp full{"1000000001",
                  "Lumen \u2014 Photo/Editor",
                  std::string("Caf\u00e9 \u5199\u771f"),
                  std::string("Lumen Labs"),
                  1234,
                  4.7,
                  std::string("https://x/y.png"),
                  std::string("Photo & Video"),
                  std::string("com.lumen"),
                  std::string("https://a/b"),
                  std::string("1M+")};
    StoreApp bare;
    bare.id = bare.name = "com.play.app";
    StoreApp whole = bare;
    whole.rating = 5.0;
    whole.ratingCount = -3;
    StoreApp escaped = full;
    escaped.name = "Tab\there \"quoted\"";
    std::vector<std::string> texts;
    for (const auto& apps :
         std::vector<std::vector<StoreApp>>{{}, {full}, {bare, whole, full}, {escaped, bare}})
        texts.push_back(StoreApp::listText(apps));
    // The start of an app up to the colon of ratingCount, without the opening brace, so each text
    // below can add its own number and its own ending, good or broken.
    const std::string one = R"("id":"1","name":"A","ratingCount":)";
    // No expected result stands beside these texts: the readers just have to agree, on a list or
    // on nothing, so a new case needs only its text. The counts 2147483647 and 2147483648 are the
    // largest 32-bit int and one past it, and -2147483649 is one below the smallest.
    for (const std::string& text : std::vector<std::string>{
             // Numbers: the plain forms and those left to the general decoder.
             "[{" + one + "7}]", "[{" + one + "0}]", "[{" + one + "-12}]", "[{" + one + "007}]",
             "[{" + one + "-0}]", "[{" + one + "1.0}]", "[{" + one + "1e3}]", "[{" + one + "999999999}]",
             "[{" + one + "2147483647}]", "[{" + one + "2147483648}]", "[{" + one + "-2147483649}]",
             "[{" + one + "7,\"rating\":4.5}]",
             "[{\"id\":\"1\",\"name\":\"A\",\"rating\":4.5,\"ratingCount\":7}]",
             "[{\"id\":\"1\",\"name\":\"A\",\"rating\":5,\"ratingCount\":7}]",
             "[{\"id\":\"1\",\"name\":\"A\",\"rating\":-0.0,\"ratingCount\":7}]",
             "[{\"id\":\"1\",\"name\":\"A\",\"rating\":4.,\"ratingCount\":7}]",
             "[{\"id\":\"1\",\"name\":\"A\",\"rating\":1e21,\"ratingCount\":7}]",
             "[{\"id\":\"1\",\"name\":\"A\",\"rating\":0.30000000000000004,\"ratingCount\":7}]",
             "[{\"id\":\"1\",\"name\":\"A\",\"rating\":\"4.5\",\"ratingCount\":7}]",
             // Members: order, repeats, unknown keys, nulls, missing ones.
             "[{\"name\":\"A\",\"id\":\"1\",\"ratingCount\":7}]",
             "[{\"id\":\"1\",\"id\":\"2\",\"name\":\"A\",\"ratingCount\":7}]",
             "[{\"extra\":1,\"id\":\"1\",\"name\":\"A\",\"ratingCount\":7}]",
             "[{\"id\":\"1\",\"name\":\"A\",\"ratingCount\":7,\"subtitle\":null}]",
             "[{\"id\":\"1\",\"name\":\"A\"}]", "[{\"id\":1,\"name\":\"A\",\"ratingCount\":7}]", "[{}]",
             // Texts: escapes, control characters, bytes that are not UTF-8.
             "[{\"id\":\"1\",\"name\":\"A\\u00e9\\\"\",\"ratingCount\":7}]",
             "[{\"id\":\"1\",\"name\":\"A\tB\",\"ratingCount\":7}]",
             "[{\"id\":\"1\",\"name\":\"A\xff\",\"ratingCount\":7}]",
             "[{\"id\":\"1\",\"name\":\"\",\"ratingCount\":7}]",
             // Lists: spaces, trailing bytes, other values.
             "[]", " []", "[ ]", "[{" + one + "7} ]", "[{" + one + "7}]x", "[{" + one + "7},]",
             "[{" + one + "7}", "null", "", "{}", "[[]]", "[1]",
             // Apps met before, beside one that is bad or unfinished, or a brace in a text.
             "[{" + one + "7},{" + one + "7}]", "[{" + one + "7},{\"id\":\"1\"}]",
             "[{" + one + "7},{" + one + "7", "[{\"id\":\"1\",\"name\":\"A}\",\"ratingCount\":7}]",
             "[{\"id\":\"1\",\"name\":\"A}\",\"ratingCount\":7},{" + one + "7}]"})
        texts.push_back(text);
    // One pool for every text, as a board's readings share one: an app met
    // in an earlier text is the one held and must read the same.
    StoreAppPool pool;
    for (const auto& text : texts) {
        auto direct = StoreApp::listFromText(text);
        auto general = JSON::decode<std::vector<StoreApp>>(std::string_view(text));
        // Compares optionals, so two refusals are equal, but a refusal and an empty list are not.
        EXPECT_EQ(direct, general) << text;
        std::optional<std::vector<StoreApp>> pooled;
        if (auto indexes = pool.list(text)) {
            // Set before the loop, so that a list with no apps gives an empty vector. Otherwise it
            // would stay absent and look like a refusal.
            pooled.emplace();
            for (auto i : *indexes) pooled->push_back(pool[i]);
        }
        EXPECT_EQ(pooled, direct) << text;
        // The sign of a zero rating and every other bit show in the written form.
        if (direct && general) {
            // Needed because -0.0 equals 0.0 in C++, so the comparison above cannot tell them
            // apart.
            EXPECT_EQ(StoreApp::listText(*direct), StoreApp::listText(*general)) << text;
        }
    }
}
