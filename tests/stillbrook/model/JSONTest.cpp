/*
 * Exercises the JSON layer from both sides: typed records written and read through their toJson
 * and fromJson, and untyped trees read and written directly. Item, Sample and Shade are small
 * types made for the purpose, covering nesting, optionals, defaults, maps and dates. Writing
 * repairs broken UTF-8 but gives the text "null" for a value it cannot represent, while reading is
 * strict and gives an empty result for any fault. Limits on depth and size are tested at their
 * exact edges.
 */
#include "stillbrook/model/JSON.h"
#include "stillbrook/model/JSONMembers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace stillbrook;

namespace jsontest {

// The texts for these values come from the RawCases specialisation further down, not from the
// enumerator names.
enum class Shade { light, dark };

struct Item {
    std::string name;
    int count = 0;
    bool operator==(const Item&) const = default;

    nlohmann::json toJson() const {
        nlohmann::json j = nlohmann::json::object();
        JSON::put(j, "name", name);
        JSON::put(j, "count", count);
        return j;
    }
    // The reader remembers a failure, so the fields are read straight through and ok is asked once
    // at the end. Until then a failed field may hold a filler value, so the item must not be
    // returned before that check.
    static std::optional<Item> fromJson(const nlohmann::json& json) {
        JSON::ObjectReader r(json);
        Item item;
        item.name = r.required<std::string>("name");
        item.count = r.required<int>("count");
        if (!r.ok()) return std::nullopt;
        return item;
    }
};

// A record shaped like the system's: required and optional fields, an
// enumeration, a nested list of records, a map and a date.
struct Sample {
    std::string url;
    std::int64_t id = 0;
    std::optional<std::string> note;
    std::optional<double> score;
    Shade shade = Shade::light;
    std::optional<Shade> accent;
    bool flag = false;
    std::vector<Item> items;
    std::map<std::string, double> weights;
    std::optional<Moment> expires;
    bool operator==(const Sample&) const = default;

    nlohmann::json toJson() const {
        nlohmann::json j = nlohmann::json::object();
        JSON::put(j, "url", url);
        // Writing an unset optional such as note leaves its key out, whereas plain fields are
        // written even when they hold their default, as flag shows with false.
        JSON::put(j, "id", id);
        JSON::put(j, "note", note);
        JSON::put(j, "score", score);
        JSON::put(j, "shade", shade);
        JSON::put(j, "accent", accent);
        JSON::put(j, "flag", flag);
        JSON::put(j, "items", items);
        JSON::put(j, "weights", weights);
        JSON::put(j, "expires", expires);
        return j;
    }
    static std::optional<Sample> fromJson(const nlohmann::json& json) {
        JSON::ObjectReader r(json);
        Sample s;
        s.url = r.required<std::string>("url");
        s.id = r.required<std::int64_t>("id");
        s.note = r.optional<std::string>("note");
        s.score = r.optional<double>("score");
        s.shade = r.required<Shade>("shade");
        s.accent = r.optional<Shade>("accent");
        // With value, an absent or null member gives the default, but a member of the wrong type
        // still fails the record: "flag":1 is refused, not read as true.
        s.flag = r.value<bool>("flag", false);
        s.items = r.required<std::vector<Item>>("items");
        s.weights = r.value<std::map<std::string, double>>("weights", {});
        s.expires = r.optional<Moment>("expires");
        if (!r.ok()) return std::nullopt;
        return s;
    }
};

}  // namespace jsontest

template <>
struct stillbrook::RawCases<jsontest::Shade> {
    // The length must match the number of entries. A larger one would still compile and add a pair
    // of Shade::light and empty text at the end.
    static constexpr std::array<std::pair<jsontest::Shade, std::string_view>, 2> list{{
        {jsontest::Shade::light, "light"},
        {jsontest::Shade::dark, "dark"},
    }};
};

using jsontest::Item;
using jsontest::Sample;
using jsontest::Shade;

namespace {

// Leaves note, accent, expires and flag at their defaults so the encoding test can show which keys
// disappear. The weights are given out of order on purpose, as are the items, but the map sorts
// itself and the list does not.
Sample sample() {
    Sample s;
    s.url = "https://apps.example.com/us/app/id123";
    s.id = 42;
    s.score = 3.0;
    s.shade = Shade::dark;
    s.items = {{"b", 2}, {"a", 1}};
    s.weights = {{"z", 0.5}, {"m", 0.1}};
    return s;
}

}  // namespace

TEST(JSON, EncodeWritesSortedKeysUnescapedSlashesNoSpaces) {
    // Object keys come out sorted, while the items keep their list order, b before a. The score
    // 3.0 is written as 3, and the unset optionals leave no keys.
    EXPECT_EQ(JSON::encode(sample()),
              R"({"flag":false,"id":42,"items":[{"count":2,"name":"b"},{"count":1,"name":"a"}],)"
              R"("score":3,"shade":"dark","url":"https://apps.example.com/us/app/id123",)"
              R"("weights":{"m":0.1,"z":0.5}})");
}

TEST(JSON, EncodeNumbersAndStrings) {
    EXPECT_EQ(JSON::encode(0.1), "0.1");
    EXPECT_EQ(JSON::encode(-2.5), "-2.5");
    // A whole double loses its fraction and so looks like an integer, which is why the reader must
    // accept an integer where a double is wanted.
    EXPECT_EQ(JSON::encode(12.0), "12");
    EXPECT_EQ(JSON::encode(1e20), "1e+20");
    EXPECT_EQ(JSON::encode(0.0), "0");
    // Negative zero keeps its sign and stays a double when read back.
    EXPECT_EQ(JSON::encode(-0.0), "-0.0");
    EXPECT_EQ(JSON::write(nlohmann::json(-0.0)), "-0.0");
    // The fraction in "-0.0" matters: a bare "-0" is read by the library as an integer, which has
    // no negative zero.
    auto back = JSON::parseOutside(JSON::write(nlohmann::json(-0.0)));
    ASSERT_TRUE(back && back->is_number_float());
    EXPECT_TRUE(std::signbit(back->get<double>()));
    EXPECT_EQ(JSON::encode(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808");
    EXPECT_EQ(JSON::encode(std::string("a\"b\\c\n\t\x01/é")), R"("a\"b\\c\n\t\u0001/é")");
    // Inside a list an empty optional must be written as null to hold its place. Leaving it out,
    // as is done for object members, would shift the 3 to index 1.
    EXPECT_EQ(JSON::encode(std::vector<std::optional<int>>{1, std::nullopt, 3}), "[1,null,3]");
    EXPECT_EQ(JSON::encode(Shade::light), R"("light")");
    EXPECT_EQ(JSON::encode(std::map<std::string, int>{}), "{}");
    EXPECT_EQ(JSON::encode(std::vector<int>{}), "[]");
}

TEST(JSON, EncodeFailureGivesNull) {
    Sample s = sample();
    // One non-finite field spoils the whole record, not just its own key. Decoding "null" as a
    // Sample gives nothing, so the loss is visible to a reader.
    s.score = std::nan("");
    EXPECT_EQ(JSON::encode(s), "null");
    s.score = std::numeric_limits<double>::infinity();
    EXPECT_EQ(JSON::encode(s), "null");
    // A tree holding a non-finite number put there directly fails as well.
    nlohmann::json tree = {{"x", std::numeric_limits<double>::quiet_NaN()}};
    EXPECT_EQ(JSON::encode(tree), "null");
}

TEST(JSON, InvalidUTF8IsWrittenWithReplacementCharacters) {
    // Outside text that is not UTF-8 once turned a whole record into "null".
    EXPECT_EQ(JSON::encode(std::string("bad \xFF utf-8")), "\"bad \xEF\xBF\xBD utf-8\"");
    // The key is repaired as well as the value. The two bytes E2 82 begin a three-byte character
    // that is cut short, and together they give one replacement character, whereas C0 AF below
    // gives two, as neither byte can start a character.
    nlohmann::json tree = {{"k\xC3", "v\xE2\x82"}};
    EXPECT_EQ(JSON::write(tree), "{\"k\xEF\xBF\xBD\":\"v\xEF\xBF\xBD\"}");
    EXPECT_EQ(JSON::string(tree, true), "{\n  \"k\xEF\xBF\xBD\" : \"v\xEF\xBF\xBD\"\n}");
    // What is written reads back.
    EXPECT_EQ(JSON::decode<std::string>(JSON::encode(std::string("\xC0\xAF"))), "\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST(JSON, OutsideReaderBoundsDepthAndSize) {
    // Builds n nested empty arrays: deep(2) is "[[]]", so the text has a depth of exactly n.
    auto deep = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    EXPECT_TRUE(JSON::parseOutside(deep(JSON::outsideMaxDepth)));
    EXPECT_FALSE(JSON::parseOutside(deep(JSON::outsideMaxDepth + 1)));
    EXPECT_FALSE(JSON::parseOutside(std::string(200000, '{')));  // refused before parsing
    // The depth limit is inclusive: 10 levels pass with a limit of 10 and 11 do not.
    EXPECT_TRUE(JSON::parseOutside(deep(10), 10));
    EXPECT_FALSE(JSON::parseOutside(deep(11), 10));
    // Brackets inside strings (escaped quotes included) do not count.
    EXPECT_TRUE(JSON::parseOutside("[\"\\\"" + std::string(1000, '[') + "\"]"));
    // The third argument bounds the length of the text. "[1,2]" has five bytes, so a limit of 4
    // refuses it and 5 lets it through.
    EXPECT_FALSE(JSON::parseOutside("[1,2]", JSON::outsideMaxDepth, 4));
    EXPECT_TRUE(JSON::parseOutside("[1,2]", JSON::outsideMaxDepth, 5));
    EXPECT_EQ(JSON::parseOutside("7"), nlohmann::json(7));
    EXPECT_FALSE(JSON::parseOutside("{\"a\":}"));
    EXPECT_FALSE(JSON::parseOutside(""));
    // The ordered reader keeps the keys as they stood in the text, b before a, where the ordinary
    // tree would sort them. It is held to the same depth limit.
    auto ordered = JSON::parseOutsideOrdered(R"({"b":1,"a":2})");
    ASSERT_TRUE(ordered);
    EXPECT_EQ(ordered->begin().key(), "b");
    EXPECT_FALSE(JSON::parseOutsideOrdered(deep(JSON::outsideMaxDepth + 1)));
}

TEST(JSON, RoundTrip) {
    Sample s = sample();
    // Fills the members that sample() leaves at their defaults, so a member forgotten in either
    // toJson or fromJson would make the comparison fail.
    s.note = "n";
    s.accent = Shade::light;
    s.flag = true;
    s.expires = Clock::parseISO("2026-01-01T00:00:00Z");
    auto back = JSON::decode<Sample>(JSON::encode(s));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, s);
}

TEST(JSON, DatesAreSecondsSince2001) {
    // Dates are plain numbers counted from this moment: 1500 milliseconds later is 1.5, and the
    // second before it is -1. Reading goes the same way, 86400 being one day, and a date given as
    // text is refused.
    Moment ref = *Clock::parseISO("2001-01-01T00:00:00Z");
    EXPECT_EQ(JSON::encode(ref), "0");
    EXPECT_EQ(JSON::encode(ref + std::chrono::milliseconds(1500)), "1.5");
    EXPECT_EQ(JSON::encode(*Clock::parseISO("2000-12-31T23:59:59Z")), "-1");
    EXPECT_EQ(JSON::decode<Moment>("86400"), *Clock::parseISO("2001-01-02T00:00:00Z"));
    EXPECT_FALSE(JSON::decode<Moment>(R"("2001-01-02")"));
}

TEST(JSON, DecodeAbsentOrBadTextGivesNothing) {
    EXPECT_FALSE(JSON::decode<Sample>(std::nullopt));
    EXPECT_FALSE(JSON::decode<Sample>(""));
    EXPECT_FALSE(JSON::decode<Sample>("null"));
    EXPECT_FALSE(JSON::decode<Sample>("{"));
    EXPECT_FALSE(JSON::decode<Sample>("[]"));
    // The text holds a lone lead byte. Writing would replace it, but reading refuses it, so broken
    // input is not quietly altered.
    EXPECT_FALSE(JSON::decode<std::string>("\"\xC3\""));
    // The value must fill the text: a valid list followed by other words is refused, not cut off
    // at the bracket.
    EXPECT_FALSE(JSON::decode<std::vector<int>>("[1,2] trailing"));
}

TEST(JSON, DecodeIsStrict) {
    // The smallest text that decodes, holding just the four required keys. The cases below depart
    // from it, so this assertion shows that their failures come from the departure.
    const std::string good = R"({"id":7,"items":[],"shade":"light","url":"u"})";
    ASSERT_TRUE(JSON::decode<Sample>(good));
    struct Case {
        const char* why;
        const char* text;
        bool decodes;
    };
    // For an integer the value counts, not the spelling: 7.0 reads as 7, but 7.5 and true do not.
    // Null stands for absence in an optional member and fails a required one or a list element. An
    // optional member of the wrong type is an error, not an absence, and a fault deep inside an
    // item fails the whole Sample.
    const Case cases[] = {
        {"missing required key", R"({"items":[],"shade":"light","url":"u"})", false},
        {"required key null", R"({"id":null,"items":[],"shade":"light","url":"u"})", false},
        {"string for integer", R"({"id":"7","items":[],"shade":"light","url":"u"})", false},
        {"fraction for integer", R"({"id":7.5,"items":[],"shade":"light","url":"u"})", false},
        {"integral float for integer", R"({"id":7.0,"items":[],"shade":"light","url":"u"})", true},
        {"bool for integer", R"({"id":true,"items":[],"shade":"light","url":"u"})", false},
        {"number for string", R"({"id":7,"items":[],"shade":"light","url":5})", false},
        {"unknown raw value", R"({"id":7,"items":[],"shade":"grey","url":"u"})", false},
        {"raw value wrong case", R"({"id":7,"items":[],"shade":"Light","url":"u"})", false},
        {"unknown raw value in optional", R"({"accent":"grey","id":7,"items":[],"shade":"light","url":"u"})",
         false},
        {"optional null", R"({"accent":null,"note":null,"id":7,"items":[],"shade":"light","url":"u"})", true},
        {"optional mistyped", R"({"note":3,"id":7,"items":[],"shade":"light","url":"u"})", false},
        {"integer for double", R"({"score":4,"id":7,"items":[],"shade":"light","url":"u"})", true},
        {"number for bool", R"({"flag":1,"id":7,"items":[],"shade":"light","url":"u"})", false},
        {"bad element deep inside",
         R"({"id":7,"items":[{"name":"a","count":"1"}],"shade":"light","url":"u"})", false},
        {"list element null", R"({"id":7,"items":[null],"shade":"light","url":"u"})", false},
        {"map value mistyped", R"({"id":7,"items":[],"shade":"light","url":"u","weights":{"a":"x"}})", false},
        {"unknown keys are ignored", R"({"extra":[1],"id":7,"items":[],"shade":"light","url":"u"})", true},
    };
    for (const auto& c : cases) EXPECT_EQ(JSON::decode<Sample>(c.text).has_value(), c.decodes) << c.why;
}

TEST(JSON, IntegerRanges) {
    EXPECT_EQ(JSON::decode<int>("2147483647"), 2147483647);
    // One past the largest int is refused, not wrapped to a negative number. The same holds for
    // the 64-bit limit and for -1 read as unsigned.
    EXPECT_FALSE(JSON::decode<int>("2147483648"));
    EXPECT_EQ(JSON::decode<std::int64_t>("9223372036854775807"), std::numeric_limits<std::int64_t>::max());
    EXPECT_FALSE(JSON::decode<std::int64_t>("9223372036854775808"));
    EXPECT_FALSE(JSON::decode<std::uint32_t>("-1"));
    // An exponent makes the library read a double, and since 1000 is whole it is accepted as an
    // integer.
    EXPECT_EQ(JSON::decode<std::int64_t>("1e3"), 1000);
}

TEST(JSON, ObjectReaderHelpers) {
    auto tree = *JSON::object(R"({"a":1,"b":null,"c":"x"})");
    JSON::ObjectReader r(tree);
    // A member that is null still counts as present for has, although value treats it like a
    // missing one and returns the default 8.
    EXPECT_TRUE(r.has("b"));
    EXPECT_FALSE(r.has("z"));
    EXPECT_EQ(r.value<int>("z", 9), 9);
    EXPECT_EQ(r.value<int>("b", 8), 8);
    EXPECT_TRUE(r.ok());
    // A custom member reader.
    auto upper = [](const nlohmann::json& v) -> std::optional<std::string> {
        if (!v.is_string()) return std::nullopt;
        return v.get<std::string>() + "!";
    };
    // The reader function given as second argument replaces the usual conversion, so "x" arrives
    // as "x!".
    EXPECT_EQ(r.required<std::string>("c", upper), "x!");
    EXPECT_TRUE(r.ok());
    // The member exists but the function returns nothing for the number 1, and that marks the
    // reader as failed even though the member is optional. Up to here the defaults had left it ok.
    EXPECT_EQ(r.optional<std::string>("a", upper), std::nullopt);
    EXPECT_FALSE(r.ok());

    const nlohmann::json array = nlohmann::json::array();
    // A reader over something other than an object starts out failed, and asking it for a member
    // is still allowed.
    JSON::ObjectReader notObject(array);
    EXPECT_FALSE(notObject.ok());
    EXPECT_FALSE(notObject.has("a"));
}

TEST(JSON, UntypedReading) {
    // Despite its name, object accepts any JSON value at the top level, text, number and null
    // included. A null text gives a filled result holding null, which differs from the empty
    // result for unreadable text.
    EXPECT_EQ(JSON::object("\"text\""), nlohmann::json("text"));
    EXPECT_EQ(JSON::object("12"), nlohmann::json(12));
    EXPECT_EQ(JSON::object("null"), nlohmann::json(nullptr));
    EXPECT_EQ(JSON::object(" [true] "), nlohmann::json::parse("[true]"));
    EXPECT_FALSE(JSON::object(""));
    EXPECT_FALSE(JSON::object("{'a':1}"));
    EXPECT_FALSE(JSON::object("\"\xFF\""));
}

TEST(JSON, DeepNestingIsRefusedNotACrash) {
    // The brackets are balanced, so depth alone is the reason for refusal, both for the untyped
    // reader and for the typed one. A text 500 levels deep still reads and writes unchanged.
    std::string deep = std::string(100000, '[') + std::string(100000, ']');
    EXPECT_FALSE(JSON::object(deep));
    EXPECT_FALSE(JSON::decode<std::vector<nlohmann::json>>(deep));
    std::string fine = std::string(500, '[') + std::string(500, ']');
    ASSERT_TRUE(JSON::object(fine));
    EXPECT_EQ(JSON::string(*JSON::object(fine), false), fine);
    // Brackets inside strings do not count.
    EXPECT_TRUE(JSON::object("[\"" + std::string(1000, '[') + "\"]"));
    // A tree built in code deeper than the limit is not written.
    nlohmann::json tree = nlohmann::json::array();
    // Each turn wraps the tree once more, giving 601 levels with the innermost array. The explicit
    // array call matters because a bare brace list around a single json value may be taken as a
    // copy and add no level.
    for (int i = 0; i < 600; ++i) tree = nlohmann::json::array({tree});
    EXPECT_EQ(JSON::string(tree, false), "null");
}

TEST(JSON, UntypedWriting) {
    auto tree = *JSON::object(R"({"b":[1,{"d":"x/y"}],"a":{},"c":[]})");
    EXPECT_EQ(JSON::string(tree, false), R"({"a":{},"b":[1,{"d":"x/y"}],"c":[]})");
    // The pretty form indents by two spaces, puts a space on both sides of the colon and keeps
    // empty objects and arrays on one line. Keys are sorted in both forms.
    EXPECT_EQ(JSON::string(tree, true),
              "{\n"
              "  \"a\" : {},\n"
              "  \"b\" : [\n"
              "    1,\n"
              "    {\n"
              "      \"d\" : \"x/y\"\n"
              "    }\n"
              "  ],\n"
              "  \"c\" : []\n"
              "}");
    EXPECT_EQ(JSON::string(nlohmann::json("bare"), false), "\"bare\"");
    EXPECT_EQ(JSON::string(nlohmann::json(true), true), "true");
    EXPECT_EQ(JSON::string(nlohmann::json(nullptr), false), "null");
    EXPECT_EQ(JSON::string(nlohmann::json{{"x", std::numeric_limits<double>::infinity()}}, false), "null");
    // Binary values exist in the library's tree but have no JSON text, so they end as "null" like
    // the infinity above.
    EXPECT_EQ(JSON::string(nlohmann::json::binary({1, 2}), false), "null");
}

// A member is read only from an object, and a text only from a string; an
// answer of another shape counts as absent, never as an error.
TEST(JSONMembers, TakeAMemberOnlyOfTheExpectedShape) {
    const nlohmann::json object = {{"name", "Streaks"}, {"count", 3}, {"none", nullptr}, {"list", {"a"}}};
    // The result is a pointer into the object, null when the member is missing, so it is asserted
    // before being followed.
    ASSERT_NE(JSON::member(object, "count"), nullptr);
    EXPECT_EQ(*JSON::member(object, "count"), 3);
    EXPECT_EQ(JSON::member(object, "missing"), nullptr);
    EXPECT_EQ(JSON::member(object, std::string("name"))->get<std::string>(), "Streaks");
    // An array that contains the text "name" has no member of that name, and asking a null, a text
    // or a number is answered with a null pointer, not an exception.
    for (const nlohmann::json& notObject : {nlohmann::json(nullptr), nlohmann::json::array({"name"}),
                                            nlohmann::json("name"), nlohmann::json(7)})
        EXPECT_EQ(JSON::member(notObject, "name"), nullptr) << notObject.dump();
    const nlohmann::ordered_json ordered = {{"b", 1}, {"a", 2}};
    ASSERT_NE(JSON::member(ordered, "a"), nullptr);
    EXPECT_EQ(*JSON::member(ordered, "a"), 2);

    EXPECT_EQ(JSON::stringMember(object, "name"), "Streaks");
    // A number is not turned into text. Wrong type, null and missing key all give the same empty
    // result, so a caller cannot tell them apart here.
    EXPECT_EQ(JSON::stringMember(object, "count"), std::nullopt);
    EXPECT_EQ(JSON::stringMember(object, "none"), std::nullopt);
    EXPECT_EQ(JSON::stringMember(object, "list"), std::nullopt);
    EXPECT_EQ(JSON::stringMember(object, "missing"), std::nullopt);
    EXPECT_EQ(JSON::stringMember(nlohmann::json::array({"name"}), "name"), std::nullopt);
}
