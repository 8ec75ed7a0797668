// Step 2 of the optimize workflow: one proposal per locale the markets
// search, saved beside edits made while the AI worked; and the edits of one
// locale's proposal.
#include "AuditFixture.h"
#include "stillbrook/facade/audits/AuditWork.h"

using namespace facadetest;

namespace {

// Runs Step 2 (auditLocalize) and the edits of single proposals (auditLocaleSet, auditLocalePick)
// against scripted AI answers, then checks the returned Audit, the stored one and the prompts
// sent. A run needs a main listing, so tests choose one first. Answers come from answer(), or from
// script() for one numbered prompt, and must be in place before the call that uses them. Two tests
// change the audit from a second thread while a scripted answer is held back, which shows what a
// save does with changes made in between.
class AuditStepTwo : public AuditTest {
protected:
    // The n-th prompt (from 1) gets this script.
    void script(int n, const nlohmann::json& value) {
        std::ofstream(state.path() / ("claude.run." + std::to_string(n) + ".json")) << value.dump();
    }
    // The proposal is dumped to a string inside the result object, which is itself dumped as the
    // stdout text, so it is JSON within JSON. A sleep above 0 holds the answer back and leaves a
    // second thread time to write.
    static nlohmann::json answering(const nlohmann::json& value, double sleep = 0) {
        return {{"sleep", sleep},
                {"stdout",
                 nlohmann::json{{"type", "result"}, {"result", value.dump()}, {"is_error", false}}.dump()}};
    }
    std::int64_t chosenApp(const std::vector<std::string>& markets) {
        std::int64_t app = addTrackedApp(markets);
        w().audits().auditChoose(app, fields("Lumen Photo", "Edit pictures", "photo,edit"), {}, std::nullopt);
        return app;
    }
    // The locale code the Step 2 prompt names: "Write the German (de-DE) App Store listing ...".
    static std::string localeOf(const std::string& prompt) {
        // Searching backwards from the closing parenthesis skips any earlier pair in the prompt.
        // The phrase must be present: in "German (de-DE) App Store listing" the text between the
        // two positions is "de-DE".
        auto close = prompt.find(") App Store listing");
        auto open = prompt.rfind('(', close);
        return prompt.substr(open + 1, close - open - 1);
    }
};

TEST_F(AuditStepTwo, AsksEachMarketLocaleInOrderAndRecordsFailures) {
    std::int64_t app = chosenApp({"us", "de"});
    answer({{"name", "Lumen Foto"},
            {"subtitle", "Bilder"},
            {"keywords", "Foto, Bild"},
            {"picks", {"foto"}},
            {"notes", "short"}});
    // Overrides the general answer for the second prompt only, so the run has to carry on to es-MX
    // after a failure.
    script(2, {{"stdout", ""}, {"exit", 2}});  // en-GB fails
    std::int64_t job = repo().jobs.createJob(app, "auditLocalize", 0, std::string("Localizing the listing"));
    Audit audit = w().audits().auditLocalize(app, std::nullopt, std::nullopt, std::nullopt, job);

    auto sent = prompts();
    std::vector<std::string> asked;
    for (const auto& p : sent) asked.push_back(localeOf(p));
    // The two markets give three locales, asked in code order; the main locale en-US is not among
    // them.
    EXPECT_EQ(asked, (std::vector<std::string>{"de-DE", "en-GB", "es-MX"}));
    ASSERT_EQ(audit.locales.size(), 2u);
    const auto& de = audit.locales.at("de-DE");
    EXPECT_EQ(de.fields.name, "Lumen Foto");
    EXPECT_EQ(de.picks, std::vector<std::string>{"foto"});
    // "Foto, Bild" is stored lower-cased and without the space. Only the start is compared, so
    // further keywords may follow within the 100 limit checked at the end.
    EXPECT_TRUE(de.fields.keywords.starts_with("foto,bild"));
    EXPECT_TRUE(de.notes->starts_with("short"));
    EXPECT_FALSE(de.heldOut);
    EXPECT_EQ(audit.localizeFailed, std::vector<std::string>{"en-GB"});
    EXPECT_EQ(audit.stage, Audit::Stage::localized);
    EXPECT_TRUE(audit.allocation);
    EXPECT_EQ(audit.localizeOutcome(),
              "Localized 2 languages; no proposal for English (UK). Run Step 2 again for it.");
    auto row = repo().jobs.job(job);
    // The row rests at 2 of 3 with the last locale's name as its message, so progress need not
    // equal total once the run returns.
    EXPECT_EQ(row->progress, 2);
    EXPECT_EQ(row->total, 3);
    EXPECT_EQ(row->message, "Spanish (Mexico)");
    for (const auto& [code, p] : audit.locales)
        EXPECT_LE(ListingFields::length(p.fields.keywords), 100) << code;
}

TEST_F(AuditStepTwo, AChoiceMadeMeanwhileVoidsTheRun) {
    std::int64_t app = chosenApp({"us"});
    answer({{"name", "X"}});
    // The answer is held for 1.5 seconds and the other thread writes after 400 ms, so the write
    // falls after the run has read the main listing and before it saves. With a shorter sleep the
    // save could come first and no refusal would follow.
    script(1, answering({{"name", "X"}}, 1.5));
    std::thread meanwhile([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        // A database handle of its own on the same file makes this write arrive as one from
        // outside the running facade.
        Database other(dbPath());
        RowStores second(other);
        second.audits.updateAudit(app, [](Audit& a) { a.chosen->name = "Changed"; });
    });
    EXPECT_EQ(
        testsupport::errorOf<RefusalError>(
            [&] { w().audits().auditLocalize(app, std::nullopt, std::nullopt, std::nullopt, std::nullopt); }),
        "The main listing changed while Step 2 ran, so its proposals were not saved. Run Step 2 again.");
    // The thread uses this test's locals by reference and must be joined before they go;
    // destroying a joinable std::thread ends the program.
    meanwhile.join();
    Audit stored = repo().audits.audit(app);
    EXPECT_EQ(stored.chosen->name, "Changed");
    EXPECT_TRUE(stored.locales.empty());
    EXPECT_EQ(stored.stage, Audit::Stage::chosen);
}

TEST_F(AuditStepTwo, AnEditedLocaleKeepsItsEditAndNamedRunsMergeFailures) {
    std::int64_t app = chosenApp({"us"});
    w().audits().auditLocaleSet(app, "en-GB", fields("Old GB", "", ""));
    // State left as if by an earlier run: two failed locales, and an allocation for ja, which the
    // run below does not name.
    repo().audits.updateAudit(app, [](Audit& a) {
        a.localizeFailed = std::vector<std::string>{"ja", "fr-FR"};
        a.allocation = std::map<std::string, std::vector<std::string>>{{"ja", {"x"}}};
    });
    // The first prompt is for en-GB, so the hand edit at 400 ms lands while that locale's answer
    // is pending. The edit differs from what the run started with and wins over "New GB".
    script(1, answering({{"name", "New GB"}}, 1.5));
    answer({{"name", "Nouveau"}});
    std::thread meanwhile([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        w().audits().auditLocaleSet(app, "en-GB", fields("Edited GB", "", ""));
    });
    Audit audit = w().audits().auditLocalize(app, std::vector<std::string>{"en-GB", "fr-FR", "en-US"},
                                             std::nullopt, std::nullopt, std::nullopt);
    meanwhile.join();
    EXPECT_EQ(audit.locales.at("en-GB").fields.name, "Edited GB");
    EXPECT_EQ(audit.locales.at("fr-FR").fields.name, "Nouveau");
    // fr-FR succeeded this time and leaves the list; ja was not asked again, so its failure and
    // its allocation both stay.
    EXPECT_EQ(audit.localizeFailed, std::vector<std::string>{"ja"});
    EXPECT_TRUE(audit.allocation->count("ja"));
    EXPECT_EQ(audit.stage, Audit::Stage::localized);
    EXPECT_EQ(prompts().size(), 2u);  // the main locale is never asked
}

TEST_F(AuditStepTwo, RefusalsAndAStopBeforeTheFirstLocale) {
    std::int64_t app = addTrackedApp({"us"});
    EXPECT_EQ(testsupport::errorOf<RefusalError>([&] { w().audits().auditLocalize(app, {}, {}, {}, {}); }),
              "Choose the main listing first.");
    EXPECT_EQ(testsupport::errorOf<RefusalError>([&] { w().audits().auditLocalize(987654, {}, {}, {}, {}); }),
              "No app.");
    w().audits().auditChoose(app, fields("Lumen", "", ""), {}, std::nullopt);
    std::int64_t job = repo().jobs.createJob(app, "auditLocalize", 0);
    // The stop is already on the job when the run starts, so it is seen before any prompt is sent.
    repo().jobs.requestStop(app, std::string("auditLocalize"));
    Audit audit = w().audits().auditLocalize(app, {}, {}, {}, job);
    EXPECT_TRUE(prompts().empty());
    // A stopped run returns normally and still moves the stage on. With no locale tried,
    // localizeFailed stays unset.
    EXPECT_EQ(audit.stage, Audit::Stage::localized);
    EXPECT_FALSE(audit.localizeFailed);
    EXPECT_EQ(repo().jobs.job(job)->progress, 0);
}

TEST_F(AuditStepTwo, HandEditsAndPickSwaps) {
    std::int64_t app = addTrackedApp({"us"});
    Audit a = w().audits().auditLocaleSet(app, "en-US", fields("Main", "", " Photo ,photo, two   words,,"));
    // Keywords are trimmed, lower-cased and stripped of repeats and empty entries, and inner runs
    // of spaces become one. The edit lands in chosen because en-US is the main locale, yet the
    // stage does not advance.
    EXPECT_EQ(a.chosen->keywords, "photo,two words");
    EXPECT_EQ(a.stage, Audit::Stage::empty);
    // A locale is a code as App Store Connect writes it: another case of the
    // main one is none, and another locale is a proposal of its own.
    EXPECT_EQ(testsupport::errorOf<RefusalError>(
                  [&] { w().audits().auditLocaleSet(app, "EN-us", fields("Other", "", "")); }),
              "The locale \"EN-us\" is not a locale Tessarine knows; use an App Store Connect locale code "
              "such as en-US or ja. Nothing was changed.");
    a = w().audits().auditLocaleSet(app, "en-GB", fields("Other", "", ""));
    EXPECT_EQ(a.chosen->name, "Main");
    EXPECT_EQ(a.locales.at("en-GB").picks, std::vector<std::string>{});

    EXPECT_EQ(
        testsupport::errorOf<RefusalError>([&] { w().audits().auditLocalePick(app, "de-DE", "a", "b"); }),
        "No proposal for de-DE.");
    // The pick "a" is stored twice to show that a swap replaces every occurrence.
    repo().audits.updateAudit(app, [](Audit& x) {
        x.locales["de-DE"] = LocaleProposal{"de-DE", ListingFields{}, {"a", "b", "a"}, {}, {}, {}};
    });
    failAI();
    // The rewrite fails: the locale is recorded as failed, the swapped picks stay.
    a = w().audits().auditLocalePick(app, "de-DE", "a", "c");
    // Swapping a for c turns a, b, a into c, b, c. The swap is kept although the rewrite failed,
    // and the fields stay as they were.
    EXPECT_EQ(a.locales.at("de-DE").picks, (std::vector<std::string>{"c", "b", "c"}));
    EXPECT_EQ(a.locales.at("de-DE").fields, ListingFields{});
    EXPECT_EQ(a.localizeFailed, std::vector<std::string>{"de-DE"});
    answer({{"name", "Neu"}});
    // "zz" is not among the picks, so nothing is replaced and "d" is added at the end: c, b, c
    // becomes c, b, c, d.
    a = w().audits().auditLocalePick(app, "de-DE", "zz", "d");
    EXPECT_EQ(a.locales.at("de-DE").fields.name, "Neu");
    EXPECT_NE(prompts().back().find("Build this locale around: c, b, c, d"), std::string::npos);
}

}  // namespace
