// The canned template answers read as the template maker reads an AI's
// answer and pass every template rule, so the workshop pictures show
// templates a real round could have made.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "stillbrook/demo/DemoTemplates.h"
#include "stillbrook/templateai/TemplateMaker.h"
#include "stillbrook/templates/TemplateTweak.h"

using namespace stillbrook;

namespace {

TemplateMaker reader() {
    // Reading an answer asks no AI and renders nothing.
    return TemplateMaker([](const std::string&, const std::vector<std::string>&,
                            std::stop_token) -> std::string { return {}; },
                         nullptr);
}

// Holds what differs between the two answers; values they share, such as the font and the phone
// position, are written out in the loop. The answer is a view, so the text it points at has to
// outlive the table.
struct Expected {
    std::string_view answer;
    std::string name;
    int weight;
    std::string captionAt;
    std::optional<double> tilt;
    std::string note;
};

TEST(DemoTemplates, EachAnswerReadsIntoItsTemplateAndPassesTheRules) {
    const std::vector<Expected> cases{
        {DemoTemplates::emberAnswer, "Ember tilt", 900, "bottom", -6.0,
         "Made Ember tilt: near-black field with an orange glow behind the phone, phone turned 6\u00B0 left, "
         "caption "
         "bottom-left in Inter Tight Black."},
        {DemoTemplates::mintAnswer, "Mint stack", 800, "top", std::nullopt,
         "Made Mint stack: light mint field with two soft cards stacked behind a straight phone, dark green "
         "caption on "
         "top."},
    };
    const auto rules = TemplateRules::standard();
    for (const auto& c : cases) {
        // The assertion on the next line ends the whole test, not just this round, so an ember
        // answer that cannot be read also keeps the mint answer from being tried.
        const auto draft = reader().parse(std::string(c.answer));
        ASSERT_TRUE(draft) << c.name;
        EXPECT_EQ(draft->manifest.name, c.name);
        EXPECT_EQ(draft->note, c.note);
        // Comparing with an empty list, rather than asking whether the list is empty, makes a
        // failure print the rules that were broken.
        EXPECT_EQ(rules.validate(*draft), std::vector<std::string>{}) << c.name;

        // The tweak came from inside the manifest.
        ASSERT_TRUE(draft->tweak.is_object()) << c.name;
        const auto tweak = TemplateTweak::fromJson(draft->tweak);
        ASSERT_TRUE(tweak) << c.name;
        EXPECT_EQ(tweak->font, std::optional<std::string>("Inter Tight"));
        EXPECT_EQ(tweak->weight, std::optional<std::int64_t>(c.weight)) << c.name;
        EXPECT_EQ(tweak->captionAt, std::optional<std::string>(c.captionAt)) << c.name;
        // Both sides are optional. For Mint stack the empty value demands that the tweak states no
        // tilt at all; a stated tilt of 0 would fail here.
        EXPECT_EQ(tweak->tilt, c.tilt) << c.name;
        EXPECT_EQ(tweak->phoneX, std::optional<double>(0.5));
        EXPECT_EQ(tweak->device, std::optional<std::string>("phone"));

        EXPECT_EQ(draft->manifest.slots, (std::vector<std::string>{"caption", "subcaption", "screen"}));
        ASSERT_EQ(draft->manifest.colors.size(), 7u) << c.name;
        int backgrounds = 0;
        // Each comparison adds 0 or 1, so the sum is the number of colours with the background
        // role: one of the seven.
        for (const auto& colour : draft->manifest.colors) backgrounds += colour.role == "background";
        EXPECT_EQ(backgrounds, 1) << c.name;
        EXPECT_EQ(draft->manifest.fonts, std::vector<std::string>{"Inter Tight"});
        EXPECT_FALSE(draft->manifest.sizes) << "every size";
    }
}

TEST(DemoTemplates, TheTwoAnswersComeWrappedAsModelsWriteThem) {
    // The ember answer needs the reader's extraction; the mint one is bare.
    EXPECT_FALSE(nlohmann::json::accept(DemoTemplates::emberAnswer));
    // The opening sentence takes 21 characters, its line break 1, the fence with its language 7
    // and the last line break 1, which makes the 30 compared here.
    EXPECT_EQ(DemoTemplates::emberAnswer.substr(0, 30), "Here is the template.\n```json\n");
    EXPECT_TRUE(DemoTemplates::emberAnswer.ends_with("\n```"));
    ASSERT_TRUE(nlohmann::json::accept(DemoTemplates::mintAnswer));
    const auto mint = nlohmann::json::parse(DemoTemplates::mintAnswer);
    EXPECT_FALSE(mint.contains("tweak")) << "no top-level tweak";
    // This also shows that the manifest is nested as a JSON object and not as quoted text, since
    // contains is false for a string.
    EXPECT_TRUE(mint["files"]["manifest.json"].contains("tweak"));
    EXPECT_FALSE(mint["files"]["manifest.json"].contains("id"));
    EXPECT_EQ(DemoTemplates::emberRequest,
              "dark, bold captions at the bottom, tilted phone, soft orange gradient");
    EXPECT_EQ(
        DemoTemplates::mintRequest,
        "light mint background, phone straight in the middle with soft cards stacked behind it, dark green "
        "caption on top");
}

}  // namespace
