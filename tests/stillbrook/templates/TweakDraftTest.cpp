// Tweaks and their CSS, the font list, and drafts read from loose JSON.
#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "stillbrook/model/JSON.h"
#include "stillbrook/templates/TemplateDraft.h"
#include "stillbrook/templates/TemplateFonts.h"
#include "stillbrook/templates/TemplateTweak.h"

namespace stillbrook {
namespace {

using nlohmann::json;

// The clamped result is compared with a whole default tweak wherever nothing should remain, so a
// field that clamping filled in by itself would fail here, not just a wrong number.
TEST(TemplateTweak, ClampedBringsEveryValueIntoRange) {
    // Unset fields stay unset. Clamping puts no defaults in, and css() relies on that to give an
    // empty text for an untouched tweak.
    EXPECT_EQ(TemplateTweak{}.clamped(), TemplateTweak{});
    struct Case {
        std::int64_t weight;
        std::int64_t expected;
    };
    // Weights go down to the full hundred and then into 400 to 900. So 550 gives 500, not 600,
    // while 100 and -250 both end at 400 and 2000 ends at 900.
    for (const auto [weight, expected] :
         {Case{450, 400}, {550, 500}, {999, 900}, {100, 400}, {-250, 400}, {2000, 900}}) {
        TemplateTweak t;
        t.weight = weight;
        EXPECT_EQ(t.clamped().weight, expected) << weight;
    }
    // One tweak carries three values out of range at once, which shows that each field is limited
    // by itself. Caption size runs from 24 to 60 and phoneX from 0.2 to 0.8; for tilt only the
    // lower end, -15, is checked.
    TemplateTweak t;
    t.captionSize = 10;
    t.tilt = -40;
    t.phoneX = 0;
    EXPECT_EQ(t.clamped().captionSize, 24);
    EXPECT_EQ(t.clamped().tilt, -15);
    EXPECT_EQ(t.clamped().phoneX, 0.2);
    t.captionSize = 100;
    t.phoneX = 1;
    EXPECT_EQ(t.clamped().captionSize, 60);
    EXPECT_EQ(t.clamped().phoneX, 0.8);

    // A word outside the known list is dropped, not replaced by a near one, so the result equals
    // an unset tweak. "Top" fails because the match is by exact case.
    for (const char* at : {"middle", "Top"}) {
        TemplateTweak bad;
        bad.captionAt = at;
        bad.device = "tablet";
        bad.font = "comic";
        EXPECT_EQ(bad.clamped(), TemplateTweak{}) << at;
    }
    TemplateTweak futura;
    futura.font = "futura";
    EXPECT_EQ(futura.clamped().font, "futura");
    // A search from the end limited to position 0 can match only at the start, so this checks the
    // prefix and leaves the fallback fonts open. The stored name is lower case, but the CSS
    // carries the family name Futura.
    EXPECT_EQ(futura.css().rfind("#te-canvas{--cap:Futura,", 0), 0u);
}

TEST(TemplateTweak, CSSBlock) {
    // Each case starts from a fresh tweak and changes one field, so the expected text shows
    // exactly what that field writes.
    const auto tweak = [](auto change) {
        TemplateTweak t;
        change(t);
        return t.css();
    };
    // An unset tweak must give no text at all, because compiling a user template then leaves its
    // HTML unchanged.
    EXPECT_EQ(TemplateTweak{}.css(), "");
    EXPECT_EQ(tweak([](auto& t) { t.captionAt = "top"; }), "#te-canvas{--top:1}");
    EXPECT_EQ(tweak([](auto& t) { t.captionAt = "bottom"; }), "#te-canvas{--top:0}");
    EXPECT_EQ(tweak([](auto& t) { t.captionSize = 38.5; }), "#te-canvas .te-h{--hs:38.5px}");
    // Zero is a set value and is written out. Testing the number instead of its presence would
    // lose a tilt the user set to 0.
    EXPECT_EQ(tweak([](auto& t) { t.tilt = 0; }), "#te-canvas{--tilt:0deg}");
    // css() clamps for itself: 2000 comes out as 900 without the caller asking for it.
    EXPECT_EQ(tweak([](auto& t) { t.weight = 2000; }), "#te-canvas .te-h{--hw:900}");
    // "phone" is a valid choice that needs no rule, so a set field can still give an empty text.
    EXPECT_EQ(tweak([](auto& t) { t.device = "phone"; }), "");
    // Without the device its padding and background go, the frame and the screen get the same
    // corner radius, and two further parts are hidden.
    EXPECT_EQ(tweak([](auto& t) { t.device = "none"; }),
              "#te-canvas .te-dev{background:none;padding:0;border-radius:calc(var(--dw) * .1)}"
              "#te-canvas .te-scr{border-radius:calc(var(--dw) * .1)}"
              "#te-canvas .te-isl,#te-canvas .te-btn{display:none}");
    // The fields are set in another order than they are written. The variables share one block in
    // the order font, position, tilt, phoneX; size and weight follow as rules of their own, and
    // the phone adds nothing.
    const std::string all = tweak([](auto& t) {
        t.font = "futura";
        t.weight = 700;
        t.captionSize = 40;
        t.captionAt = "bottom";
        t.tilt = -6;
        t.phoneX = 0.5;
        t.device = "phone";
    });
    EXPECT_EQ(all,
              "#te-canvas{--cap:Futura,-apple-system,\"Hiragino Sans\",\"PingFang SC\",\"PingFang TC\","
              "\"Apple SD Gothic Neo\",\"Geeza Pro\",sans-serif;--top:0;--tilt:-6deg;--px:0.5}"
              "#te-canvas .te-h{--hs:40px}#te-canvas .te-h{--hw:700}");
}

TEST(TemplateTweak, JSON) {
    EXPECT_EQ(JSON::decode<TemplateTweak>("{}"), TemplateTweak{});
    // Decoding does not clamp, so 2000 is kept as read. An unknown key and a null font do not
    // refuse the record either.
    EXPECT_EQ(JSON::decode<TemplateTweak>(R"({"weight":2000,"x":1,"font":null})")->weight, 2000);
    // A number given as text refuses the whole tweak instead of leaving that one field unset.
    EXPECT_FALSE(JSON::decode<TemplateTweak>(R"({"weight":"700"})"));
    EXPECT_FALSE(JSON::decode<TemplateTweak>(R"({"tilt":"-3"})"));
    EXPECT_EQ(JSON::encode(TemplateTweak{}), "{}");
    TemplateTweak t;
    t.tilt = -6;
    t.device = "none";
    // Unset fields are left out and the keys come in alphabetical order, although tilt was set
    // first. The text is compared exactly, so a change of order or number format shows here.
    EXPECT_EQ(JSON::encode(t), R"({"device":"none","tilt":-6})");
    EXPECT_EQ(JSON::decode<TemplateTweak>(JSON::encode(t)), t);
}

TEST(TemplateFonts, ChoicesAndFamilies) {
    // This stops the test on a wrong count, because the next lines index into the list.
    ASSERT_EQ(TemplateFonts::choices().size(), 8u);
    EXPECT_TRUE(TemplateFonts::choices()[0].bundled);
    EXPECT_EQ(TemplateFonts::choices()[1].css, "\"Avenir Next\"");
    // Lookup ignores case but does not trim: "FUTURA" is found, " Futura" with its leading space
    // is not.
    EXPECT_EQ(TemplateFonts::choice("FUTURA")->name, "Futura");
    EXPECT_FALSE(TemplateFonts::choice(" Futura"));
    // The family check is looser than the lookup. It takes quotes, outer spaces, the caption
    // variable, system font names and even an empty name.
    for (const char* ok : {"'Helvetica Neue'", "  Inter Tight ", "var(--cap)", "SF Pro Display", "system-ui",
                           "", "\"PingFang HK\"", "BlinkMacSystemFont"})
        EXPECT_TRUE(TemplateFonts::isAllowed(ok)) << ok;
    for (const char* refused : {"Arial", "Comic Sans MS", "Papyrus"})
        EXPECT_FALSE(TemplateFonts::isAllowed(refused)) << refused;
    // An unknown name falls back to Inter Tight in front of the shared fallback list, so a stack
    // is never left without a first family.
    EXPECT_EQ(TemplateFonts::stack("Nope"), "\"Inter Tight\"," + TemplateFonts::fallbackStack());
    EXPECT_EQ(TemplateFonts::stack("georgia"), "Georgia," + TemplateFonts::fallbackStack());
}

// ---- drafts

const json loose = {
    {"name", "Loose"}, {"slots", {"caption"}}, {"colors", {{"--ink", "#FFFFFF"}, {"--bg", "#101010"}}}};

// The loose manifest has just a name, slots and a map of colours. The other fields checked here
// are filled in while the draft is read.
TEST(TemplateDraft, LooseManifestsGetTheirDefaults) {
    const auto d = TemplateDraft::from(loose, json("<p></p>"), std::nullopt, "n");
    ASSERT_TRUE(d);
    EXPECT_EQ(d->manifest.id, "draft");
    EXPECT_EQ(d->manifest.summary, "");
    EXPECT_EQ(d->manifest.version, 1);
    EXPECT_EQ(d->manifest.fonts, std::vector<std::string>{"Inter Tight"});
    EXPECT_TRUE(d->manifest.safe.empty());
    EXPECT_EQ(d->manifest.author, "user");
    // Sizes and line limits get no default. They stay unset, which the validator treats
    // differently from an empty size list.
    EXPECT_FALSE(d->manifest.sizes);
    EXPECT_FALSE(d->manifest.maxLines);
    // The colours come back sorted by name although --ink was given first. The label is the name
    // without its hyphens and with a capital, and the role is guessed from the name.
    const std::vector<TemplateManifest::ColorVar> colors{{"--bg", "Bg", "#101010", "background"},
                                                         {"--ink", "Ink", "#FFFFFF", "ink"}};
    EXPECT_EQ(d->manifest.colors, colors);
    EXPECT_EQ(d->html, "<p></p>");
    EXPECT_EQ(d->note, "n");
    EXPECT_EQ(d->tweak, TemplateTweak{});
    // The same manifest as JSON text gives the same draft.
    EXPECT_EQ(TemplateDraft::from(json(loose.dump()), json("<p></p>"), std::nullopt, "n"), d);
}

TEST(TemplateDraft, RolesAndLabelsOfColours) {
    json m = loose;
    // The last value is a number, which does not refuse the draft when colours are given as a map.
    m["colors"] = {
        {"--card", "#1"}, {"--text", "#2"}, {"--bg2", "#3"}, {"--subtle", "#4"}, {"--brand-accent", 5}};
    const auto d = TemplateDraft::from(m, json("x"), std::nullopt, "");
    ASSERT_TRUE(d);
    std::map<std::string, std::pair<std::string, std::string>> seen;
    // Collecting by name makes the role checks independent of the order, which is tested
    // separately below.
    for (const auto& c : d->manifest.colors) seen[c.name] = {c.role, c.label};
    EXPECT_EQ(seen["--card"].first, "other");
    EXPECT_EQ(seen["--text"].first, "ink");
    EXPECT_EQ(seen["--bg2"].first, "background");
    EXPECT_EQ(seen["--subtle"].first, "sub");
    // The role is found inside a longer name, not just at its start, and the label gets a capital
    // after each inner hyphen.
    EXPECT_EQ(seen["--brand-accent"], (std::pair<std::string, std::string>{"accent", "Brand-Accent"}));
    // Keys in code point order: --bg2, --brand-accent, --card, --subtle, --text.
    EXPECT_EQ(d->manifest.colors.front().name, "--bg2");
    // The value travels with its key through the sorting: --text was second in the input and is
    // last here.
    EXPECT_EQ(d->manifest.colors.back().value, "#2");
    // The list form keeps what is given and guesses no role.
    m["colors"] = json::array({{{"name", "--bg"}, {"value", "#000"}}});
    const auto listed = TemplateDraft::from(m, json("x"), std::nullopt, "");
    ASSERT_TRUE(listed);
    // As a map entry --bg would get the role background; in a list it gets "other". The label is
    // still made from the name when it is missing.
    EXPECT_EQ(listed->manifest.colors,
              (std::vector<TemplateManifest::ColorVar>{{"--bg", "Bg", "#000", "other"}}));
}

TEST(TemplateDraft, Refusals) {
    json big = loose;
    // The empty summary is added before measuring, so its key and quotes are already counted and
    // each "s" then adds exactly one byte.
    big["summary"] = "";
    const std::size_t room = 16000 - JSON::write(big).size();
    big["summary"] = std::string(room, 's');
    ASSERT_EQ(JSON::write(big).size(), 16000u);
    EXPECT_TRUE(TemplateDraft::from(big, json("x"), std::nullopt, ""));
    // One byte more makes 16001 and the draft is refused, so 16000 itself is the largest size
    // accepted.
    big["summary"] = std::string(room + 1, 's');
    EXPECT_FALSE(TemplateDraft::from(big, json("x"), std::nullopt, ""));

    json withTweak = loose;
    withTweak["tweak"] = {{"weight", 700}};
    // The size is measured here before the summary exists, so its key comes on top. In compact
    // JSON that makes 16014 bytes, or 15991 without the tweak entry. The draft would pass if the
    // tweak were taken out before measuring.
    withTweak["summary"] = std::string(16000 - JSON::write(withTweak).size() + 1, 's');
    EXPECT_FALSE(TemplateDraft::from(withTweak, json("x"), std::nullopt, ""))
        << "size is taken before the tweak goes";

    // Both inputs are optional, so a missing argument can be told apart from one of the wrong
    // kind.
    struct Case {
        const char* what;
        std::optional<json> manifest;
        std::optional<json> html;
    };
    json noName = loose;
    noName.erase("name");
    json textVersion = loose;
    textVersion["version"] = "2";
    // A default is given for a missing key, not for a key that holds null.
    json nullSummary = loose;
    nullSummary["summary"] = nullptr;
    json colourWithoutValue = loose;
    colourWithoutValue["colors"] = json::array({{{"name", "--bg"}}});
    // A manifest may arrive as JSON text, so the text cases check that it parses and that an
    // object comes out of it.
    const Case cases[] = {
        {"no manifest", std::nullopt, json("x")},
        {"text that is not JSON", json("{nope"), json("x")},
        {"text holding a list", json("[1]"), json("x")},
        {"text holding a text", json("\"x\""), json("x")},
        {"a number", json(3), json("x")},
        {"empty html", loose, json("")},
        {"html not a text", loose, json(3)},
        {"no html", loose, std::nullopt},
        {"no name", noName, json("x")},
        {"version as text", textVersion, json("x")},
        {"null summary gets no default", nullSummary, json("x")},
        {"colour without value", colourWithoutValue, json("x")},
    };
    for (const auto& c : cases)
        EXPECT_FALSE(TemplateDraft::from(c.manifest, c.html, std::nullopt, "")) << c.what;
}

TEST(TemplateDraft, Tweaks) {
    json m = loose;
    // One value can be clamped and one must be dropped, so the expected tweak holds the weight 900
    // and nothing else.
    m["tweak"] = {{"weight", 1000}, {"captionAt", "middle"}};
    auto d = TemplateDraft::from(m, json("x"), std::nullopt, "");
    ASSERT_TRUE(d);
    TemplateTweak expected;
    expected.weight = 900;
    EXPECT_EQ(d->tweak, expected);
    // The argument wins over the manifest's own entry.
    d = TemplateDraft::from(m, json("x"), json{{"tilt", 3}}, "");
    TemplateTweak tilted;
    tilted.tilt = 3;
    // The argument replaces the manifest's tweak as a whole. If the two were merged, the weight
    // 900 would still be here.
    EXPECT_EQ(d->tweak, tilted);
    // A bad tweak never costs the draft.
    for (const json& bad : {json{{"weight", "700"}}, json("x"), json::array(), json(nullptr)}) {
        // The manifest has no tweak of its own here, so these cases show that an unreadable
        // argument gives an unset tweak, not what happens to a manifest entry beside it.
        d = TemplateDraft::from(loose, json("<p></p>"), bad, "n");
        ASSERT_TRUE(d) << bad.dump();
        EXPECT_EQ(d->tweak, TemplateTweak{}) << bad.dump();
    }
}

}  // namespace
}  // namespace stillbrook
