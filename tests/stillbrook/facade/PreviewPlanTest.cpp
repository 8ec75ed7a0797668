// The publish plan of an app without App Store Connect, built from the audit
// and the listings stored in a real database: which writes and gates it
// holds, in which order, and that it changes nothing.
#include <gtest/gtest.h>

#include "AuditFixture.h"
#include "stillbrook/asc/PublishPlan.h"
#include "stillbrook/db/RowStores.h"
#include "stillbrook/facade/publishing/PublishWork.h"

namespace facadetest {
namespace {

// The first gate of an unlinked app's plan is compared with this text in full, so a rewording of
// the gate has to be made here too.
const std::string gateText =
    "Preview only. Connect App Store Connect in Settings to create the version; nothing is sent from this "
    "preview.";

class PreviewPlan : public AuditTest {
protected:
    void SetUp() override {
        AuditTest::SetUp();
        app = addTrackedApp({"us", "de"});
    }
    // Writes straight into the stored audit, which previewPlan() then reads back. The chosen
    // fields serve as the en-US proposal; each entry in proposals replaces that locale's stored
    // proposal and leaves the other locales as they were.
    void choose(const ListingFields& chosen, std::map<std::string, ListingFields> proposals = {}) {
        repo().audits.updateAudit(app, [&](Audit& audit) {
            audit.chosen = chosen;
            for (auto& [locale, f] : proposals)
                audit.locales[locale] = LocaleProposal{locale, f, {}, {}, {}, {}};
        });
    }
    // Puts one listing in the database as the plan's point of comparison. A field given as nullopt
    // is stored as absent, so a change to it shows nullopt as its old value rather than an empty
    // string.
    void store(const std::string& locale, std::optional<std::string> name,
               std::optional<std::string> subtitle, std::optional<std::string> keywords) {
        Listing l;
        l.locale = locale;
        l.source = "store";
        l.name = std::move(name);
        l.subtitle = std::move(subtitle);
        l.keywords = std::move(keywords);
        l.fetchedAt = "2026-12-01T00:00:00Z";
        repo().listings.saveListing(app, l);
    }
    std::int64_t app = 0;
};

TEST_F(PreviewPlan, UnlinkedAppWithoutStoredListingsPlansEveryLocaleAsNew) {
    choose(fields("Lumen", "Photo fixes", "retouch,filters"),
           {{"de-DE", fields("Lumen", "", "")}, {"fr-FR", fields("", "", "")}});
    auto plan = w().publishing().previewPlan(app);
    EXPECT_TRUE(plan.preview);
    EXPECT_TRUE(plan.blocked());
    EXPECT_EQ(plan.ascAppId, "");
    EXPECT_EQ(plan.versionString, "next");
    EXPECT_TRUE(plan.createVersion);
    // The app info id is present but empty, while the version id is absent altogether; the two
    // states are not interchangeable in these comparisons.
    EXPECT_EQ(plan.appInfoId, std::optional<std::string>(""));
    EXPECT_EQ(plan.versionId, std::nullopt);
    EXPECT_EQ(plan.appId, app);
    EXPECT_EQ(plan.appName, "Lumen Photo Editor");
    EXPECT_TRUE(plan.holdoutLocales.empty());
    ASSERT_FALSE(plan.gates.empty());
    EXPECT_EQ(plan.gates.front(), (Gate{"block", gateText}));
    // de-DE: name only; en-US: both writes; fr-FR: nothing to write.
    std::vector<std::string> ids;
    for (const auto& write : plan.writes) {
        ids.push_back(write.id());
        EXPECT_EQ(write.existingId, std::nullopt);
        EXPECT_FALSE(write.heldOut);
        for (const auto& change : write.changes) EXPECT_EQ(change.old, std::nullopt);
    }
    EXPECT_EQ(ids, (std::vector<std::string>{"appInfoLocalization|de-DE", "appInfoLocalization|en-US",
                                             "versionLocalization|en-US"}));
    // Name and subtitle share the app info write, and keywords go into the version write. That is
    // why de-DE, with only a name, yields one write and en-US yields two.
    EXPECT_EQ(plan.writes[1].changes, (std::vector<FieldChange>{{"name", std::nullopt, "Lumen"},
                                                                {"subtitle", std::nullopt, "Photo fixes"}}));
}

TEST_F(PreviewPlan, ComparesWithTheStoredListingUnderCanonicalEquivalence) {
    // "Café" typed with a combining accent equals the stored precomposed one.
    choose(fields("Cafe\xCC\x81 Lumen", "Photo fixes", "retouch"));
    // The stored subtitle is absent and the keywords match, so one write with one change remains.
    // In both spellings the space after the escape matters: a hex escape takes in all hex digits
    // that follow it, so a letter from a to f there would become part of the byte.
    store("en-US", "Caf\xC3\xA9 Lumen", std::nullopt, "retouch");
    auto plan = w().publishing().previewPlan(app);
    ASSERT_EQ(plan.writes.size(), 1u);
    EXPECT_EQ(plan.writes[0].existingId, "stored");
    EXPECT_EQ(plan.writes[0].changes, (std::vector<FieldChange>{{"subtitle", std::nullopt, "Photo fixes"}}));
}

// One trailing space and one capital letter are each enough for a change. The name differs by the
// space, the keywords by the capital, and the equal subtitle is left out, which gives one change
// in each of the two writes.
TEST_F(PreviewPlan, NoCaseFoldingOrTrimming) {
    choose(fields("lumen ", "Sub", "Retouch"));
    store("en-US", "lumen", "Sub", "retouch");
    auto plan = w().publishing().previewPlan(app);
    ASSERT_EQ(plan.writes.size(), 2u);
    EXPECT_EQ(plan.writes[0].changes, (std::vector<FieldChange>{{"name", "lumen", "lumen "}}));
    EXPECT_EQ(plan.writes[1].changes, (std::vector<FieldChange>{{"keywords", "retouch", "Retouch"}}));
}

TEST_F(PreviewPlan, MatchingListingGivesNoWritesAndTheMainProposalIsIgnored) {
    // The en-US entry differs from the stored listing in all three fields, so if the plan used it
    // in place of the chosen fields, writes would appear.
    choose(fields("Lumen", "Photo fixes", "retouch"), {{"en-US", fields("Other", "Other", "other")}});
    store("en-US", "Lumen", "Photo fixes", "retouch");
    auto plan = w().publishing().previewPlan(app);
    EXPECT_TRUE(plan.writes.empty());
    EXPECT_EQ(plan.gates.front().level, "block");
    // Index 0 is the blocking gate, which names no locale. Each gate after it must start with the
    // main locale's prefix: rfind with position 0 can match only at the very start.
    for (std::size_t i = 1; i < plan.gates.size(); ++i)
        EXPECT_EQ(plan.gates[i].message.rfind("en-US: ", 0), 0u);
}

TEST_F(PreviewPlan, HoldOutDrawsNothingAndStoredDataStaysUnchanged) {
    choose(fields("Lumen", "Sub", "a,b"), {{"de-DE", fields("Lumen DE", "Sub", "c")}});
    repo().audits.updateAudit(app, [](Audit& audit) { audit.holdout = true; });
    // Both snapshots are taken after the holdout flag is saved and before the plan is built, so
    // the comparisons at the end see only what previewPlan() itself might have written.
    const Audit before = repo().audits.audit(app);
    const auto listings = repo().listings.listings(app);
    auto plan = w().publishing().previewPlan(app);
    EXPECT_TRUE(plan.holdoutLocales.empty());
    for (const auto& write : plan.writes) EXPECT_FALSE(write.heldOut);
    EXPECT_EQ(repo().audits.audit(app), before);
    EXPECT_EQ(repo().listings.listings(app), listings);
}

TEST_F(PreviewPlan, RefusesAnUnknownAppAndAnAuditWithoutChosenFields) {
    EXPECT_EQ(testsupport::errorOf<RefusalError>([&] { w().publishing().previewPlan(app + 100); }),
              "No app.");
    // This app exists, but choose() has not run in this test, so the refusal comes from the
    // missing choice and not from the app id.
    EXPECT_EQ(testsupport::errorOf<RefusalError>([&] { w().publishing().previewPlan(app); }),
              "Choose a listing option first.");
}

TEST_F(PreviewPlan, LinkedAppKeepsItsConnectId) {
    // An id on the app is carried into the plan, where an unlinked app gives an empty string, but
    // it does not lift the block: the preview stays blocked either way.
    repo().apps.updateApp(app, {.ascAppId = "A1"});
    choose(fields("Lumen", "", ""));
    auto plan = w().publishing().previewPlan(app);
    EXPECT_EQ(plan.ascAppId, "A1");
    EXPECT_TRUE(plan.blocked());
}

}  // namespace
}  // namespace facadetest
