// The argument checks every call passes before its handler, and the readers
// handlers take their values with.
#include <gtest/gtest.h>

#include "McpTestSupport.h"
#include "stillbrook/mcp/AIOverride.h"
#include "stillbrook/mcp/MCPHandlers.h"
#include "stillbrook/mcp/MCPServer.h"

using namespace stillbrook;
using nlohmann::json;

namespace {

// The real catalogue; no handler runs in these tests.
MCPServer& catalogue() {
    // Both are built on the first call and then shared by the tests that come through here. `out`
    // is declared first because the server takes its writer; statics are destroyed in reverse
    // order, so `out` outlives the server.
    static Collector out;
    static MCPServer server(MCPServer::FacadeSource{}, out.writer());
    return server;
}

// The sentence `checked` throws, or "" when the arguments pass.
std::string check(const std::string& toolName, const json& args) {
    // A name the server does not list becomes a sentence no case expects, so the case fails with
    // that name in the output instead of following a null pointer.
    const auto* tool = catalogue().tool(toolName);
    if (!tool) return "no tool " + toolName;
    // Only a RefusalError is turned into a sentence. Any other exception leaves check() and fails
    // the whole test, rows still to come included.
    try {
        json out = MCPServer::checked(args, *tool);
        // json compares numbers by value, so 5.0 equals 5 here, but "12" does not equal 12: digits
        // sent as text must come out as text.
        EXPECT_EQ(out, args) << "arguments pass through unchanged";
        return "";
    } catch (const RefusalError& e) {
        return e.description();
    }
}

}  // namespace

// The whole sentence is compared, so a change to the wording of a refusal needs the same change in
// its row.
TEST(MCPArguments, ChecksFollowTheSchemaOfEachArgument) {
    struct Case {
        const char* tool;
        json args;
        std::string sentence;  // "" passes
    };
    // The longest text that passes: 200,000 characters are taken, one more is refused. An overlong
    // entry in a list is refused under the name of the argument, not of the entry.
    const std::string big(200'000, 'a');
    // In json's brace lists, a list made only of pairs that begin with text becomes an object,
    // other lists become arrays: {"us", "zz"} is two codes, {{"de", 5}} an object with one key.
    // json::parse keeps 18446744073709551615 as an unsigned integer, but one more no longer fits
    // and becomes a double, so those two rows test different number types.
    const Case cases[] = {
        {"wait", {{"seconds", 5.0}}, ""},
        {"wait", {{"seconds", 5.5}}, "seconds must be a whole number."},
        {"wait", {{"seconds", true}}, "seconds must be a number, not true or false."},
        {"wait", {{"seconds", "12"}}, ""},
        {"wait", {{"seconds", "abc"}}, "seconds must be a number."},
        {"wait", {{"seconds", json::array()}}, "seconds must be a number."},
        // The wait's range is advice: its work takes any whole number, past
        // 64 bits too, and moves it to its nearest end.
        {"wait", {{"seconds", 500}}, ""},
        {"wait", {{"seconds", -7}}, ""},
        {"wait", {{"seconds", json::parse("18446744073709551616")}}, ""},
        {"wait", {{"seconds", json::parse("18446744073709551615")}}, ""},
        {"wait", {{"seconds", 1e300}}, ""},
        {"wait", {{"seconds", -1e300}}, ""},
        {"wait", {{"seconds", "18446744073709551616"}}, ""},
        {"wait", {{"seconds", "-99999999999999999999999"}}, ""},
        {"wait", {{"seconds", 1.5}}, "seconds must be a whole number."},
        {"wait", {{"seconds", "1e300"}}, "seconds must be a number."},
        // Any other declared range is refused with it, past 64 bits too.
        {"funnel_get",
         {{"days", 1e300}},
         "days is out of range: it must be a whole number from 1 to 3650. Nothing was changed."},
        {"wait", {{"appId", nullptr}, {"unknown", {1, 2}}}, ""},
        {"check_run", {{"store", "Play"}}, "store must be one of: ios, play."},
        {"check_run", {{"force", 1}}, "force must be true or false."},
        {"check_run",
         {{"storefronts", {"us", "zz"}}},
         "storefronts: \"zz\" is not a market code (see markets_list)."},
        {"check_run", {{"storefronts", {"us", 3}}}, "storefronts must be a list of text."},
        // A code one cannot see is spelt out, as in the locale and package
        // refusals.
        {"check_run",
         {{"storefronts", {"\u3164"}}},
         "storefronts: \"U+3164\" is not a market code (see markets_list)."},
        {"term_get",
         {{"storefront", "us\u200b"}},
         "storefront: \"us U+200B\" is not a market code (see markets_list)."},
        {"check_run", {{"storefronts", json::array()}}, ""},
        {"term_get", {{"storefront", " UK "}}, ""},
        {"term_get", {{"storefront", 7}}, "storefront must be text."},
        {"term_get",
         {{"storefront", "this is not a market at all"}},
         "storefront: \"this U+0020 is U+0020 not U+0020 a U+0020 market U+0020 at U+0020\u2026\" is not a "
         "market code (see markets_list)."},
        {"keyword_add", {{"terms", {{"de", 5}}}}, "terms values must be text."},
        {"keyword_add",
         {{"terms", {{"xx", "hallo"}}}},
         "terms: \"xx\" is not a market code (see markets_list)."},
        {"keyword_add", {{"terms", "de"}}, "terms must be an object."},
        {"keyword_add", {{"label", big}}, ""},
        {"keyword_add", {{"label", big + "b"}}, "label is too long."},
        {"audit_measure", {{"phrases", {"sleep", big + "b"}}}, "phrases is too long."},
        {"appleads_popularity", {{"terms", {big + "b"}}}, "terms is too long."},
        {"audit_english",
         {{"ai", {{"provider", "gpt"}}}},
         "AI provider must be one of: claude, codex, ollama."},
        {"audit_english",
         {{"ai", {{"model", "a b"}}}},
         "The model name \"a b\" is not one Tessarine can pass on."},
        {"audit_english", {{"ai", {{"model", ""}, {"provider", "codex"}}}}, ""},
        {"audit_english", {{"ai", {{"provider", 1}}}}, "ai.provider must be text."},
        {"settings_save",
         {{"aiModel", {{"claude", "-x"}}}},
         "The model name \"-x\" is not one Tessarine can pass on."},
        {"settings_save", {{"aiModel", {{"ollama", "llama3.1:8b"}}}}, ""},
        {"settings_save",
         {{"aiModel", {{"other", "m"}}}},
         "AI provider must be one of: claude, codex, ollama."},
        {"settings_save", {{"defaultMarkets", {"gb", "uk"}}}, ""},
        {"change_record", {{"date", "2026-02-30"}}, "date must be a real day written YYYY-MM-DD."},
        {"change_record", {{"date", "2026-02-28"}}, ""},
        {"appleads_pull",
         {{"countries", {"qq"}}},
         "countries: \"qq\" is not a market code (see markets_list)."},
        {"audit_choose", {{"fields", {{"name", 3}}}}, ""},  // only its being an object is checked
    };
    for (const auto& c : cases) {
        // The rows share one assertion, so the trace is what tells which tool and arguments
        // failed.
        SCOPED_TRACE(std::string(c.tool) + " " + c.args.dump());
        EXPECT_EQ(check(c.tool, c.args), c.sentence);
    }
}

TEST(MCPArguments, IdsReadAsWholeNumbersOrDecimalText) {
    struct Case {
        json value;
        // No value means that appId() must refuse.
        std::optional<std::int64_t> id;
    };
    // Text counts only if all of it is an optional sign and decimal digits, so a blank at either
    // end or a hex prefix is refused. The limits are those of a signed 64-bit number: cast
    // blindly, 9223372036854775808 would turn into INT64_MIN and 18446744073709551615 into -1,
    // both of which look like ids.
    const Case cases[] = {
        {42, 42},
        {"42", 42},
        {"+42", 42},
        {"-9000", -9000},
        {4.0, 4},
        {"", std::nullopt},
        {" 42", std::nullopt},
        {"42 ", std::nullopt},
        {"4.2", std::nullopt},
        {"0x2A", std::nullopt},
        {"9223372036854775808", std::nullopt},
        {"-9223372036854775808", INT64_MIN},
        // An unsigned number past the 64-bit range is never wrapped.
        {json::parse("9223372036854775808"), std::nullopt},
        {json::parse("18446744073709551615"), std::nullopt},
        {json::parse("9223372036854775807"), INT64_MAX},
        {4.5, std::nullopt},
        {nullptr, std::nullopt},
        {true, std::nullopt},
        {json::array(), std::nullopt},
        {"+", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.dump());
        json args = {{"keywordId", c.value}};
        if (c.id) {
            EXPECT_EQ(MCPServer::appId(args, "keywordId"), *c.id);
        } else {
            try {
                MCPServer::appId(args, "keywordId");
                // Reached only when no refusal was thrown. ADD_FAILURE does not stop the test, so
                // the remaining rows still run.
                ADD_FAILURE() << "read an id";
            } catch (const RefusalError& e) {
                // The sentence names the key that was asked for, here keywordId, although the
                // reader is called appId.
                EXPECT_EQ(e.description(), "keywordId must be a number.");
            }
        }
    }
    // A missing key is refused just as a null value is; there is no default id.
    EXPECT_THROW(MCPServer::appId(json::object(), "appId"), RefusalError);
}

// What the checks take for a clamped range is read at its nearest end,
// whatever its size; what they refuse is read as none.
TEST(MCPArguments, AClampedNumberIsReadAtItsNearestEnd) {
    struct Case {
        json value;
        std::optional<std::int64_t> read;
    };
    // With the range 1 to 50, 0 and -3 read as 1 and 500 reads as 50. The size has to be judged
    // before any conversion to a signed number: 18446744073709551615 cast first would be -1 and
    // land on 1, the wrong end. 12.0 is whole and reads as 12, while 1.5 is not rounded but read
    // as none.
    const Case cases[] = {
        {12, 12},
        {"12", std::nullopt},  // text does not count
        {1, 1},
        {50, 50},
        {0, 1},
        {-3, 1},
        {500, 50},
        {12.0, 12},
        {json::parse("18446744073709551615"), 50},
        {json::parse("18446744073709551616"), 50},
        {1e300, 50},
        {-1e300, 1},
        {"18446744073709551616", std::nullopt},
        {"+18446744073709551616", std::nullopt},
        {"-99999999999999999999999", std::nullopt},
        {1.5, std::nullopt},
        {true, std::nullopt},
        {"abc", std::nullopt},
        {"-", std::nullopt},
        {"1e300", std::nullopt},
        {nullptr, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.dump());
        EXPECT_EQ(MCPHandlers::clampedNumber({{"seconds", c.value}}, "seconds", 1, 50), c.read);
    }
    // A missing key reads as none, not as the lower end, so a caller can tell "not given" from
    // "too small".
    EXPECT_EQ(MCPHandlers::clampedNumber(json::object(), "seconds", 1, 50), std::nullopt);
}

TEST(MCPArguments, ListingFieldsAndAIChoiceReadLeniently) {
    // Listing fields are read only from the "fields" object; a name beside it is ignored and the
    // result equals a default ListingFields.
    auto none = MCPServer::fields({{"name", "Top"}, {"subtitle", "level"}});
    EXPECT_EQ(none, ListingFields{});
    // A value that is not text does not throw: subtitle 3 reads as "". For the promotional text,
    // promo 5 is passed over and promotionalText supplies "P". The description was never given, so
    // it stays without a value, which is different from empty.
    auto f = MCPServer::fields(
        {{"fields", {{"name", "N"}, {"subtitle", 3}, {"promo", 5}, {"promotionalText", "P"}}}});
    EXPECT_EQ(f.name, "N");
    EXPECT_EQ(f.subtitle, "");
    EXPECT_EQ(f.promo, "P");
    EXPECT_EQ(f.description, std::nullopt);
    // When both keys hold text, promo wins.
    EXPECT_EQ(MCPServer::fields({{"fields", {{"promo", "A"}, {"promotionalText", "B"}}}}).promo, "A");

    EXPECT_EQ(AIOverride(json{{"provider", "codex"}}).provider, "codex");
    EXPECT_EQ(AIOverride(json{{"provider", "codex"}}).model, std::nullopt);
    // A choice that is not an object counts as no choice at all.
    EXPECT_EQ(AIOverride(json("codex")), AIOverride());
    EXPECT_EQ(AIOverride().dict(), std::nullopt);
    // dict() holds just the parts that were set, and has no value when none was. The extra
    // parentheses keep the macro from splitting its argument at the comma inside the braces.
    EXPECT_EQ(AIOverride(json{{"model", "m"}}).dict(), (json{{"model", "m"}}));
}
