// The readers of the AI's answers: Step 1 keyword cleaning and brand
// blocking, and the Step 2 top-up measured as the store measures.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "stillbrook/facade/audits/AuditAnswers.h"

using namespace stillbrook;

namespace {

TEST(AuditAnswers, BrandWordsAndTheHundredCut) {
    EXPECT_EQ(AuditAnswers::blockedBrands({"headspace", "zqxlumen", "photo editor", "calm", "flo"}),
              (std::vector<std::string>{"headspace", "zqxlumen", "flo"}));
    std::string terms;
    for (int i = 0; i < 24; ++i)
        terms += (i ? "," : "") + std::string("w") + std::to_string(1000 + i);  // 24 x 5
    const std::string cut = AuditAnswers::cleanKeywords(terms, "", "", true, {});
    EXPECT_LE(cut.size(), 100u);
    EXPECT_EQ(cut, terms.substr(0, 95));  // 16 whole terms
    const std::string single(120, 'q');
    EXPECT_EQ(AuditAnswers::cleanKeywords(single, "", "", true, {}), single);
    EXPECT_EQ(
        AuditAnswers::cleanKeywords("photos,Editor,zqxlumen,filters", "Photo Editor", "", true, {"zqxlumen"}),
        "filters");
    EXPECT_EQ(AuditAnswers::cleanKeywords("photos,Editor", "Photo Editor", "", false, {}), "photos");
}

TEST(AuditAnswers, TopUpFitsTheStoresLength) {
    const ListingFields chosen{"Lumen", "", "", std::nullopt, std::nullopt};
    auto topped = [&](const std::string& locale, const nlohmann::json& answer, const std::string& allocated) {
        Allocator::Field field{locale, allocated, {}, {}, {}};
        return AuditAnswers::localeProposal(locale, answer, chosen, &field, {}, std::nullopt).fields.keywords;
    };
    const std::string flag = "x\U0001F1E9\U0001F1EA";  // 2 user-perceived characters, 5 UTF-16 units
    struct Case {
        std::string ai;
        std::string allocated;
        std::string expected;
    };
    const std::vector<Case> cases{
        {std::string(95, 'a'), "bcde,fgh", std::string(95, 'a') + ",bcde"},
        {std::string(96, 'a'), "bcde,fgh", std::string(96, 'a') + ",fgh"},
        {std::string(94, 'a'), flag, std::string(94, 'a') + "," + flag},
        {std::string(95, 'a'), flag, std::string(95, 'a')},  // 98 characters but 101 units
    };
    for (const auto& c : cases) {
        const auto field = topped("de-DE", {{"keywords", c.ai}}, c.allocated);
        EXPECT_EQ(field, c.expected) << c.allocated;
        EXPECT_LE(ListingFields::length(field), 100);
    }
    EXPECT_EQ(topped("en-GB", {{"subtitle", "Game"}}, "games,chess"), "chess");
    EXPECT_EQ(topped("de-DE", {{"subtitle", "Game"}}, "games,chess"), "games,chess");
}

TEST(AuditAnswers, AProposalFromAnAnswerOfAnyShape) {
    const ListingFields chosen{"Lumen", "Photo", "a", std::nullopt, std::nullopt};
    Allocator::Field field{"de-DE", "", {}, {}, {"serves de", "and at"}};
    auto p = AuditAnswers::localeProposal("de-DE", {{"subtitle", "Fotos"}, {"picks", {"a", 1}}, {"notes", 3}},
                                          chosen, &field, {}, std::nullopt);
    EXPECT_EQ(p.fields.name, "Lumen");
    EXPECT_TRUE(p.picks.empty());
    EXPECT_EQ(p.notes, "serves de; and at");
    p = AuditAnswers::localeProposal("de-DE", {{"notes", "AI"}}, chosen, &field, {}, std::nullopt);
    EXPECT_EQ(p.notes, "AI \u00b7 serves de; and at");
}

}  // namespace
