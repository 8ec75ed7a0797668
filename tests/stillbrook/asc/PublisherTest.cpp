/*
 * Follows a listing change from the pure rules to the HTTP calls. The first tests give hand-made
 * versions, fields and locale lists to the rules for version numbers, gates, legal links, name
 * variants and hold-outs. The fixture tests then plan and execute against a fake App Store Connect
 * that answers by route and keeps a journal of requests. Planning reads the current state and
 * returns writes plus gates; execution takes such a plan, looks up the ids again where needed and
 * sends the writes. The journal is compared line by line, so an extra, missing or reordered
 * request fails a test.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "Errors.h"
#include "FakeASC.h"
#include "stillbrook/asc/ASCClient.h"
#include "stillbrook/asc/Holdout.h"
#include "stillbrook/asc/Publisher.h"
#include "stillbrook/asc/VersionMath.h"

using namespace stillbrook;
using asctest::Answer;
using asctest::listOf;
using asctest::resource;
using testsupport::errorOf;
using Target = PlannedWrite::Target;

namespace {

// This is exactly the block ensureLegalLinks appends for the two URLs set in context(). A
// description that ends with it is already complete, so planning finds nothing to add and an
// unchanged text yields no change.
const std::string legal = "\n\nPrivacy Policy: https://p.example\nTerms of Use: https://t.example";

ASCVersion version(std::string id, std::string number, std::string state,
                   std::optional<std::string> created = {}) {
    return {std::move(id), std::move(number), std::move(state), "IOS", std::move(created)};
}

ListingFields fields(std::string name, std::string subtitle, std::string keywords,
                     std::optional<std::string> description = std::nullopt) {
    return {std::move(name), std::move(subtitle), std::move(keywords), std::nullopt, std::move(description)};
}

// Builds planning input for a linked app with every URL set, so a test that wants a gate for a
// missing value has to reset that value itself. The map key serves as both the key and the locale
// inside the proposal, which keeps the two in step.
Publisher::Context context(std::map<std::string, ListingFields> locales, bool holdout = false) {
    Publisher::Context ctx;
    ctx.app.id = 7;
    ctx.app.name = "Snap";
    ctx.app.ascAppId = "A1";
    ctx.app.supportURL = "https://s.example";
    ctx.app.privacyURL = "https://p.example";
    ctx.app.termsURL = "https://t.example";
    ctx.audit.mainLocale = "en-US";
    for (auto& [locale, f] : locales) ctx.audit.locales[locale] = LocaleProposal{locale, f, {}, {}, {}, {}};
    ctx.holdout = holdout;
    return ctx;
}

nlohmann::json versionLocalization(std::string locale, std::string keywords, std::string description) {
    return {{"locale", std::move(locale)},
            {"keywords", std::move(keywords)},
            {"description", std::move(description)}};
}

class PublishTest : public ::testing::Test {
protected:
    // Must stay the first member: members are initialised in declaration order, and both clients
    // take their key and transport from it. The last client argument is the write permission, so
    // reader is refused on POST where writer goes through. Both share one journal.
    asctest::FakeASC fake{asctest::makeP256Key()};
    ASCClient reader{"issuer-1", "KEY123", fake.key().pem, fake.transport(), false};
    ASCClient writer{"issuer-1", "KEY123", fake.key().pem, fake.transport(), true};

    void versions(std::vector<nlohmann::json> list) {
        fake.route("GET", "/v1/apps/A1/appStoreVersions", Answer{200, listOf(list)});
    }
    void appInfos(std::vector<nlohmann::json> list) {
        fake.route("GET", "/v1/apps/A1/appInfos", Answer{200, listOf(list)});
    }

    // Nothing was ever submitted and every token verified.
    void expectNoSubmission() {
        for (const auto& call : fake.journal()) {
            EXPECT_TRUE(call.tokenOK) << call.line();
            // find is case-sensitive, so the word is looked for in both spellings; a path with
            // either one would mean that something was handed in to Apple.
            EXPECT_EQ(call.path.find("Submission"), std::string::npos) << call.line();
            EXPECT_EQ(call.path.find("submission"), std::string::npos) << call.line();
        }
    }
};

// Gives the JSON form that the fake server returns, while version() above gives the already parsed
// record for the pure functions.
nlohmann::json ver(std::string id, std::string number, std::string state) {
    return resource("appStoreVersions", id, {{"versionString", number}, {"appVersionState", state}});
}

}  // namespace

// ---- records

TEST(PublishPlan, DerivedValuesAndJsonForm) {
    PublishPlan plan(
        "A1", std::nullopt, "2.4", true, std::nullopt,
        {{Target::versionLocalization, "fr-FR", std::nullopt, {{"keywords", std::nullopt, "a"}}, false},
         {Target::appInfoLocalization,
          "de-DE",
          "IL",
          {{"name", "Alt", "N"}, {"subtitle", {}, "S"}, {"x", {}, "y"}},
          true}},
        {{"Block", "x"}, {"warn", "y"}}, {"de-DE"});
    // Only the exact kind "block" stops a plan: "Block" with a capital does not, and the gate
    // pushed at the end of this test does.
    EXPECT_FALSE(plan.blocked());
    // The second write is held out, so its three field changes add nothing and only the keywords
    // change counts.
    EXPECT_EQ(plan.changeCount(), 1);
    EXPECT_EQ(plan.writes[0].id(), "versionLocalization|fr-FR");
    EXPECT_EQ((Gate{"warn", "x"}).id(), "warnx");
    const auto json = plan.toJson();
    // Empty optionals are left out as keys instead of being written as null, and the same holds
    // for "old" inside a change. The round trip below shows that reading restores them as empty.
    for (const char* absent : {"versionId", "appInfoId", "appId", "appName"})
        EXPECT_FALSE(json.contains(absent));
    EXPECT_EQ(json["preview"], false);
    EXPECT_FALSE(json["writes"][0]["changes"][0].contains("old"));
    EXPECT_EQ(json["writes"][1]["changes"][0]["new"], "N");
    EXPECT_EQ(PublishPlan::fromJson(json), plan);
    auto noPreview = json;
    // A missing flag or an unknown target name makes the whole plan unreadable. Nothing is
    // defaulted, so a half-understood plan can't reach execute.
    noPreview.erase("preview");
    EXPECT_FALSE(PublishPlan::fromJson(noPreview));
    auto badTarget = json;
    badTarget["writes"][0]["target"] = "version";
    EXPECT_FALSE(PublishPlan::fromJson(badTarget));
    plan.gates.push_back({"block", "z"});
    EXPECT_TRUE(plan.blocked());
}

// ---- versions

TEST(VersionMath, ComparesAndNumbersVersions) {
    struct Less {
        const char *a, *b;
        bool lower;
    };
    // Parts compare as numbers, so 2 is below 10, and missing parts count as zero, so 1.2 equals
    // 1.2.0. An empty part is skipped: counted as zero it would turn "1..2" into 1.0.2, which is
    // lower than 1.2, and the expected result is false.
    for (const auto& c : {Less{"1.2", "1.2.0", false}, Less{"1.2.0", "1.2", false}, Less{"1.2", "1.10", true},
                          Less{"1.0b", "1.0", false}, Less{"1.0", "1.0b", false}, Less{"1.-1", "1.0", true},
                          Less{"2", "10", true}, Less{"1..2", "1.2", false}})
        EXPECT_EQ(VersionMath::compare(c.a, c.b), c.lower) << c.a << " < " << c.b;
    struct Next {
        const char *from, *to;
    };
    for (const auto& c : {Next{"", "1.0"}, Next{"abc", "1.0"}, Next{"1.0", "1.0.1"}, Next{"2", "2.0.1"},
                          Next{"1.4.9", "1.4.10"}, Next{"1.2.3.4", "1.2.3.5"}, Next{"1.02", "1.2.1"},
                          Next{"beta.3", "3.0.1"}, Next{"+1.-2", "1.-2.1"}})
        EXPECT_EQ(VersionMath::next(c.from), c.to) << c.from;
}

TEST(Publisher, ChoosesTheVersionToWriteAndToRead) {
    using Publisher::editableVersion, Publisher::liveVersion, Publisher::newest, Publisher::readVersion;
    EXPECT_EQ(newest({}), std::nullopt);
    // The version numbers are equal here, so the creation date decides, and a version with a date
    // beats one without. On a full tie, as in the next check, the first in the list stays.
    EXPECT_EQ(newest({version("a", "1.0", "X"), version("b", "1.0", "X", "2026-01-02")})->id, "b");
    EXPECT_EQ(newest({version("a", "1.0", "X", "2026"), version("b", "1.0.0", "X", "2026")})->id, "a");
    const std::vector<ASCVersion> pending{version("e", "2.0", "PREPARE_FOR_SUBMISSION"),
                                          version("r", "2.1", "WAITING_FOR_REVIEW")};
    EXPECT_EQ(liveVersion(pending), std::nullopt);
    // An editable version is read before one in review, even when its number is lower: 2.0 wins
    // over 2.1. Only without an editable one does the newest in review serve, as the next check
    // shows.
    EXPECT_EQ(readVersion(pending)->id, "e");
    EXPECT_EQ(
        readVersion({version("r1", "2.1", "IN_REVIEW"), version("r2", "2.2", "WAITING_FOR_REVIEW")})->id,
        "r2");
    // A version on sale beats a removed one, although 3.0 is the higher number. The removed one
    // counts as live only when nothing is on sale, and a rejected version never takes its place in
    // these cases.
    EXPECT_EQ(
        liveVersion({version("old", "1.0", "READY_FOR_SALE"), version("gone", "3.0", "REMOVED_FROM_SALE")})
            ->id,
        "old");
    EXPECT_EQ(liveVersion({version("gone", "3.0", "REMOVED_FROM_SALE"), version("e", "4.0", "REJECTED")})->id,
              "gone");
    EXPECT_EQ(editableVersion({version("low", "ready_for_sale", "ready_for_sale")}), std::nullopt);
}

// ---- gates and text

TEST(Publisher, FieldGatesInTheirOrder) {
    // Two findings come from one keyword string, "photo" repeated from the name and the space
    // before "collage". The vector comparison also fixes their order.
    const auto gates =
        Publisher::fieldGates("en-US", fields("Photo Editor", "", "photo,filters, collage"), {"ab"});
    EXPECT_EQ(gates,
              (std::vector<Gate>{
                  {"warn", "en-US: photo already in the name or subtitle \u2014 wasted keyword characters."},
                  {"warn", "en-US: spaces after commas waste characters (they will be removed)."}}));
    EXPECT_EQ(Publisher::fieldGates("de-DE", fields(std::string(31, 'n'), "", ""), {}),
              (std::vector<Gate>{{"block", "de-DE: name is over Apple's limit."}}));
    EXPECT_TRUE(Publisher::fieldGates("de-DE", fields(std::string(30, 'n'), "", ""), {}).empty());
    const auto brand =
        Publisher::fieldGates("en-US", fields("Snap for Instagram", "", ""), {"Instagram", "Snap"});
    ASSERT_FALSE(brand.empty());
    // Searching backwards from position 0 can only match at the start, so this is a prefix test.
    // It leaves the rest of the sentence free to change.
    EXPECT_EQ(brand[0].message.rfind("en-US: \"Instagram\" is ", 0), 0u);
    // The brand is found although the name writes it without the space.
    EXPECT_TRUE(Publisher::containsBrand(fields("CandyCrush Saga", "", ""), "Candy Crush"));
}

TEST(Publisher, LegalLinksAndNameVariants) {
    const std::optional<std::string> none;
    // With no URLs known, the words "terms" and "privacy" together with an http link are enough.
    EXPECT_TRUE(Publisher::hasLegalLinks("Read our terms and privacy at http://x", none, none));
    // The same words followed by 600 spaces no longer count, so only the end of the text is
    // searched. Links buried far above the end would be added again.
    EXPECT_FALSE(Publisher::hasLegalLinks("terms privacy http://x" + std::string(600, ' '), none, none));
    // A known URL stands in for the word "privacy", which is absent here, and letter case doesn't
    // matter.
    EXPECT_TRUE(Publisher::hasLegalLinks("See HTTPS://P.EXAMPLE and terms http", none, "https://p.example"));
    // The text is trimmed first. The blank line belongs to the privacy line, so a terms line on
    // its own follows after a single line break.
    EXPECT_EQ(Publisher::ensureLegalLinks("  Hello \n", "https://t", none), "Hello\nTerms of Use: https://t");
    EXPECT_EQ(Publisher::ensureLegalLinks("Hello", "https://t", "https://p"),
              "Hello\n\nPrivacy Policy: https://p\nTerms of Use: https://t");
    EXPECT_EQ(Publisher::ensureLegalLinks(" Hello ", none, none), "Hello");

    // The part before the colon is the stem. Each keyword gives a colon form in title case, and
    // the first keyword also gives a dash form. Without keywords the word "Tracker" takes their
    // place, in the dash form alone.
    EXPECT_EQ(Publisher::nameVariants("Snapshot: Photo Editor", {"filters", "collage maker"}),
              (std::vector<std::string>{"Snapshot: Filters", "Snapshot: Collage Maker",
                                        "Snapshot \u2013 Filters"}));
    EXPECT_EQ(Publisher::nameVariants("Snapshot", {}), std::vector<std::string>{"Snapshot \u2013 Tracker"});
    EXPECT_EQ(Publisher::nameVariants("", {}), std::vector<std::string>{" \u2013 Tracker"});
    // 30 characters pass, 31 do not.
    EXPECT_EQ(Publisher::nameVariants("Abcdefghijklmnopqrstuvw", {"abcde", "abcdef"}),
              (std::vector<std::string>{"Abcdefghijklmnopqrstuvw: Abcde"}));
}

TEST(Holdout, DrawsASeededShareOfAtLeastFiveCandidates) {
    // Returns the base locale plus n candidates. Suffixes start at 10 to keep two digits, so text
    // order equals numeric order.
    auto locales = [](int n) {
        std::vector<std::string> out{"en-US"};
        for (int i = 0; i < n; ++i) out.push_back("l" + std::to_string(10 + i));
        return out;
    };
    struct Case {
        int candidates;
        double share;
        std::size_t held;
    };
    // Below five candidates nothing is held out. From five on the share is rounded to the nearest
    // whole and is at least one: 13 x 0.2 = 2.6 gives 3, 12 x 0.2 = 2.4 gives 2, 10 x 0.25 = 2.5
    // gives 3, and a share of 0 still holds one.
    for (const auto& c : {Case{4, 0.2, 0}, Case{5, 0.2, 1}, Case{13, 0.2, 3}, Case{12, 0.2, 2},
                          Case{10, 0.25, 3}, Case{5, 0.0, 1}})
        EXPECT_EQ(Holdout::draw(locales(c.candidates), "en-US", "A1-2.4", c.share).size(), c.held)
            << c.candidates;
    // The same seed must give the same locales again, or planning twice would move languages in
    // and out of the hold-out. The base locale is never drawn.
    const auto once = Holdout::draw(locales(13), "en-US", "A1-2.4", 0.2);
    EXPECT_EQ(Holdout::draw(locales(13), "en-US", "A1-2.4", 0.2), once);
    EXPECT_TRUE(std::is_sorted(once.begin(), once.end()));
    EXPECT_EQ(std::count(once.begin(), once.end(), "en-US"), 0);
    EXPECT_EQ(Holdout::draw(locales(5), "xx", "s", 0.2).size(), 1u);  // the base missing changes nothing
}

// ---- planning against the stand-in

TEST_F(PublishTest, PlanWritesIntoTheEditableVersion) {
    versions({ver("V0", "2.2", "READY_FOR_SALE"), ver("V1", "2.3", "PREPARE_FOR_SUBMISSION")});
    fake.route(
        "GET", "/v1/appStoreVersions/V1/appStoreVersionLocalizations",
        Answer{200,
               listOf({resource("l", "L1", versionLocalization("en-US", "photo,edit", "Old." + legal))})});
    appInfos({resource("appInfos", "I1", {{"appStoreState", "PREPARE_FOR_SUBMISSION"}})});
    fake.route("GET", "/v1/appInfos/I1/appInfoLocalizations",
               Answer{200, listOf({resource("l", "IL1",
                                            {{"locale", "en-US"},
                                             {"name", "Snap"},
                                             {"subtitle", "Old"},
                                             {"privacyPolicyUrl", "https://p.example"}})})});
    // The proposal says "en_US" while the server says "en-US". They have to match, or the plan
    // would create a second localization instead of changing L1 and IL1.
    auto ctx =
        context({{"en_US", fields("Snap", "Photo Editor", "filters, collage,Filters", "Old." + legal)}});
    // An editable version exists, so the requested "3.0" is passed over and the plan keeps 2.3.
    const auto plan = Publisher::plan(reader, ctx, "3.0");
    EXPECT_EQ(plan.versionId, "V1");
    EXPECT_EQ(plan.versionString, "2.3");
    EXPECT_FALSE(plan.createVersion);
    EXPECT_EQ(plan.appInfoId, "I1");
    EXPECT_EQ(plan.appId, 7);
    // Name and description equal the server's text, so they yield no change. The keywords lose the
    // space and the repeated "Filters", which differs from the first only in case. App info writes
    // come before version writes, and the locale keeps the proposal's spelling.
    EXPECT_EQ(plan.writes,
              (std::vector<PlannedWrite>{
                  {Target::appInfoLocalization, "en_US", "IL1", {{"subtitle", "Old", "Photo Editor"}}, false},
                  {Target::versionLocalization,
                   "en_US",
                   "L1",
                   {{"keywords", "photo,edit", "filters,collage"}},
                   false}}));
    EXPECT_EQ(
        plan.gates,
        (std::vector<Gate>{
            {"info",
             "Writes into the editable version 2.3 (PREPARE_FOR_SUBMISSION). It will not be submitted."},
            {"warn", "en_US: spaces after commas waste characters (they will be removed)."}}));
    EXPECT_EQ(fake.lines(), (std::vector<std::string>{
                                "GET /v1/apps/A1/appStoreVersions",
                                "GET /v1/appStoreVersions/V1/appStoreVersionLocalizations",
                                "GET /v1/apps/A1/appInfos", "GET /v1/appInfos/I1/appInfoLocalizations"}));
    expectNoSubmission();
}

TEST_F(PublishTest, PlanBlocksWhileAVersionIsInReviewAndWithoutAppInfo) {
    versions({ver("V2", "2.3", "WAITING_FOR_REVIEW")});
    appInfos({});
    auto ctx = context({{"en-US", fields("Snap", "", "", "New" + legal)}});
    // The server has no localization for en-US here, so a new one would be needed, and without
    // this URL that raises the third gate.
    ctx.app.supportURL.reset();
    const auto plan = Publisher::plan(reader, ctx, std::nullopt);
    EXPECT_TRUE(plan.blocked());
    EXPECT_EQ(plan.versionId, std::nullopt);
    EXPECT_EQ(plan.versionString, "2.3");
    EXPECT_EQ(plan.appInfoId, std::nullopt);
    ASSERT_GE(plan.gates.size(), 3u);
    EXPECT_EQ(plan.gates[0],
              (Gate{"block",
                    "Version 2.3 is waiting for review. Apple opens no new version until it is "
                    "released or pulled back from review in App Store Connect."}));
    EXPECT_EQ(plan.gates[1],
              (Gate{"block", "App Store Connect returned no app info to hold the name and subtitle."}));
    EXPECT_EQ(plan.gates[2],
              (Gate{"block", "en-US: a new localization needs a support URL (set it on the app)."}));
    // A blocked plan still lists its writes, so the user can see what is waiting. Empty subtitle
    // and keywords count as no proposal and give no change.
    ASSERT_EQ(plan.writes.size(), 2u);
    EXPECT_EQ(plan.writes[0].existingId, std::nullopt);
    EXPECT_EQ(plan.writes[1].changes,
              (std::vector<FieldChange>{{"description", std::nullopt, "New" + legal}}));
    // Without a version or an app info to write into there are no localizations to fetch, so
    // planning stops after the two list requests.
    EXPECT_EQ(fake.lines(),
              (std::vector<std::string>{"GET /v1/apps/A1/appStoreVersions", "GET /v1/apps/A1/appInfos"}));
    EXPECT_EQ(errorOf<RefusalError>([&] { Publisher::execute(writer, plan, {}); }),
              "The plan has blocking problems; fix them first.");
    // The count is still two, so execute refused the plan before sending a request.
    EXPECT_EQ(fake.journal().size(), 2u);
}

TEST_F(PublishTest, PlanANewVersionFromTheLiveOneWithCopiesAndHoldOut) {
    // The two versions play different parts: V0 is on sale and supplies the text, while V9 has the
    // highest number and sets the next one, 2.10.1. Compared as text, 2.2 would rank above 2.10
    // and the new number would be too low.
    versions({ver("V0", "2.2", "READY_FOR_SALE"), ver("V9", "2.10", "REMOVED_FROM_SALE")});
    fake.route(
        "GET", "/v1/appStoreVersions/V0/appStoreVersionLocalizations",
        Answer{200, listOf({resource("l", "L1", versionLocalization("en-US", "a,b", "Live." + legal)),
                            resource("l", "L2", versionLocalization("de-DE", "c", "Lebt." + legal))})});
    appInfos({resource("appInfos", "I1", {{"appStoreState", "READY_FOR_DISTRIBUTION"}})});
    fake.route("GET", "/v1/appInfos/I1/appInfoLocalizations", Answer{200, listOf({})});
    auto ctx = context(
        {{"en-US", fields("", "", "x,y")}, {"de-DE", fields("", "", "z")}, {"fr-FR", fields("", "", "w")}},
        true);
    const auto plan = Publisher::plan(reader, ctx, "");  // an empty requested number is no request
    EXPECT_TRUE(plan.createVersion);
    EXPECT_EQ(plan.versionString, "2.10.1");
    EXPECT_EQ(plan.versionId, std::nullopt);
    std::map<std::string, std::optional<std::string>> versionWrites;
    for (const auto& w : plan.writes)
        if (w.target == Target::versionLocalization) versionWrites[w.locale] = w.existingId;
    // "copy" marks a locale the live version already has: the new version will carry it, but its
    // id isn't known before creation. execute swaps the marker for the real id. fr-FR isn't on the
    // live version and stays without an id.
    EXPECT_EQ(versionWrites, (std::map<std::string, std::optional<std::string>>{
                                 {"de-DE", "copy"}, {"en-US", "copy"}, {"fr-FR", std::nullopt}}));
    const auto fr = std::find_if(plan.writes.begin(), plan.writes.end(), [](const PlannedWrite& w) {
        return w.locale == "fr-FR" && w.target == Target::versionLocalization;
    });
    ASSERT_NE(fr, plan.writes.end());
    // A new localization starts from the primary locale's live text, with the legal links kept.
    EXPECT_EQ(fr->changes, (std::vector<FieldChange>{{"keywords", std::nullopt, "w"},
                                                     {"description", std::nullopt, "Live." + legal},
                                                     {"supportUrl", std::nullopt, "https://s.example"}}));
    EXPECT_EQ(
        plan.gates[0],
        (Gate{"info", "No editable version. A new version 2.10.1 will be created and left unsubmitted."}));
    EXPECT_EQ(plan.gates[1], (Gate{"warn",
                                   "App info is READY_FOR_DISTRIBUTION; name and subtitle may be read-only "
                                   "until a new version opens it."}));
    // Hold-out was asked for, but besides the main locale only two change, which is below the
    // minimum of five.
    EXPECT_EQ(plan.gates.back(),
              (Gate{"info",
                    "Fewer than 5 eligible localizations change, so nothing is held out; the "
                    "verdict will be before-and-after."}));
    EXPECT_FALSE(plan.blocked());
    // The lambda resets the App Store Connect id on a copy, so ctx itself stays linked.
    EXPECT_EQ(errorOf<RefusalError>([&] {
                  Publisher::plan(reader,
                                  [&] {
                                      auto c = ctx;
                                      c.app.ascAppId.reset();
                                      return c;
                                  }(),
                                  {});
              }),
              "This app is not linked to App Store Connect.");
}

// ---- execution against the stand-in

TEST_F(PublishTest, ExecuteWritesThePlanReportsATakenNameAndSubmitsNothing) {
    fake.route("POST", "/v1/appStoreVersions", Answer{201, R"({"data":{"id":"NEWV"}})"});
    fake.route("GET", "/v1/appStoreVersions/NEWV/appStoreVersionLocalizations",
               Answer{200, listOf({resource("l", "L1", {{"locale", "en-US"}})})});
    // The plan names I1, but creating a version brings an app info that can be edited. The writes
    // must go to I2, as the expected requests show.
    appInfos({resource("appInfos", "I1", {{"appStoreState", "READY_FOR_DISTRIBUTION"}}),
              resource("appInfos", "I2", {{"appStoreState", "PREPARE_FOR_SUBMISSION"}})});
    // "EN-us" has to match the plan's "en_US" in spite of case and separator. The id IL2 found
    // here replaces the plan's "IL-stale", which would address a record that no longer applies.
    fake.route("GET", "/v1/appInfos/I2/appInfoLocalizations",
               Answer{200, listOf({resource("l", "IL2", {{"locale", "EN-us"}})})});
    fake.route(
        "PATCH", "/v1/appInfoLocalizations/IL2",
        Answer{
            409,
            R"({"errors":[{"code":"ENTITY_ERROR.ATTRIBUTE.INVALID.DUPLICATE.DIFFERENT_ACCOUNT","title":"taken"}]})"});
    fake.route("PATCH", "/v1/appStoreVersionLocalizations/L1", Answer{200, "{}"});
    fake.route("POST", "/v1/appStoreVersionLocalizations", Answer{201, "{}"});

    // Since createVersion is true, the id "OLD" isn't used: the localizations are read from NEWV.
    // The fourth write is held out, so it is neither sent nor logged, and three of four are
    // attempted.
    PublishPlan plan("A1", "OLD", "2.4", true, "I1",
                     {{Target::appInfoLocalization, "en_US", "IL-stale", {{"name", "Sn", "Snap"}}, false},
                      {Target::versionLocalization, "en-US", "copy", {{"keywords", {}, "a,b"}}, false},
                      {Target::versionLocalization,
                       "fr-FR",
                       std::nullopt,
                       {{"description", {}, "D"}, {"supportUrl", {}, "S"}},
                       false},
                      {Target::appInfoLocalization, "de-DE", std::nullopt, {{"name", {}, "N"}}, true}},
                     {{"warn", "w"}}, {"de-DE"});
    const auto outcome = Publisher::execute(writer, plan, {"filters", "collage maker"});
    // A name held by another account doesn't stop the run. The log offers variants built from the
    // plan's keywords, and the remaining writes follow.
    EXPECT_EQ(
        outcome.log,
        (std::vector<std::string>{
            "Created version 2.4 (not submitted).", "Name and subtitle go to the version's new app info.",
            "en_US: the name \"Snap\" is held by another developer account. Try: Snap: Filters / Snap: "
            "Collage Maker / Snap \u2013 Filters.",
            "en-US: wrote keywords.", "fr-FR: wrote description, supportUrl.", "1 of 3 changes failed.",
            "Done. Nothing was submitted for review."}));
    EXPECT_EQ(outcome.attempted, 3);
    EXPECT_EQ(outcome.failed, 1);
    EXPECT_EQ(outcome.succeeded(), 2);
    EXPECT_EQ(outcome.versionString, "2.4");
    EXPECT_EQ(outcome.failedNames.size(), 1u);
    EXPECT_EQ(outcome.applied.size(), 3u);
    EXPECT_EQ(fake.lines(),
              (std::vector<std::string>{
                  "POST /v1/appStoreVersions", "GET /v1/appStoreVersions/NEWV/appStoreVersionLocalizations",
                  "GET /v1/apps/A1/appInfos", "GET /v1/appInfos/I2/appInfoLocalizations",
                  "PATCH /v1/appInfoLocalizations/IL2", "PATCH /v1/appStoreVersionLocalizations/L1",
                  "POST /v1/appStoreVersionLocalizations"}));
    // The last request creates fr-FR, and it must hang on the version just created, not on the id
    // stored in the plan.
    EXPECT_EQ(nlohmann::json::parse(
                  fake.journal().back().body)["data"]["relationships"]["appStoreVersion"]["data"]["id"],
              "NEWV");
    expectNoSubmission();
}

TEST_F(PublishTest, ExecuteSaysTheVersionExistsWhenAReadFailsAfterCreatingIt) {
    fake.route("POST", "/v1/appStoreVersions", Answer{201, R"({"data":{"id":"NEWV"}})"});
    fake.route("GET", "/v1/appStoreVersions/NEWV/appStoreVersionLocalizations", Answer{200, listOf({})});
    // The failure comes after the POST has already made a version, so the error can't claim that
    // nothing happened.
    fake.route("GET", "/v1/apps/A1/appInfos", Answer{503, "busy"});
    PublishPlan plan("A1", std::nullopt, "2.4", true, std::nullopt,
                     {{Target::appInfoLocalization, "en-US", std::nullopt, {{"name", {}, "N"}}, false}}, {},
                     {});
    const std::string error = errorOf<PartlyWrittenError>([&] { Publisher::execute(writer, plan, {}); });
    // Only the end of the message is fixed. It tells the user that version 2.4 exists, so a second
    // run shouldn't create it again.
    EXPECT_TRUE(error.ends_with(". Created version 2.4 (not submitted).")) << error;
    EXPECT_EQ(fake.journal().size(), 3u);
    EXPECT_EQ(errorOf<RefusalError>([&] {
                  Publisher::execute(writer, PublishPlan("A1", {}, "2.4", false, {}, {}, {}, {}), {});
              }),
              "No version to write into.");
    // Still three requests, so a plan with neither a version id nor the wish to create one is
    // refused before any traffic.
    EXPECT_EQ(fake.journal().size(), 3u);
}

TEST_F(PublishTest, ExecuteWithAReadOnlyClientFailsEveryWriteAndGoesOn) {
    fake.route("GET", "/v1/appStoreVersions/V1/appStoreVersionLocalizations", Answer{200, listOf({})});
    appInfos({resource("appInfos", "I1", {{"appStoreState", "READY_FOR_SALE"}})});
    PublishPlan plan("A1", "V1", "2.3", false, std::nullopt,
                     {{Target::versionLocalization, "en-US", std::nullopt, {{"keywords", {}, "a"}}, false},
                      {Target::appInfoLocalization, "en-US", std::nullopt, {{"subtitle", {}, "S"}}, false}},
                     {}, {});
    // The read-only client is passed on purpose. Each failed write is logged and counted, and the
    // next one is still tried.
    const auto outcome = Publisher::execute(reader, plan, {});
    EXPECT_EQ(outcome.log,
              (std::vector<std::string>{
                  "en-US: failed \u2014 Write refused: POST /v1/appStoreVersionLocalizations needs the "
                  "confirmed publish path.",
                  "en-US: failed \u2014 App Store Connect has no app info to hold the name and subtitle.",
                  "2 of 2 changes failed.", "Done. Nothing was submitted for review."}));
    EXPECT_EQ(outcome.failed, outcome.attempted);
    // There is no POST in the journal, so the client refused the write before the transport saw
    // it. The only app info is already released and isn't taken as a target, so the second write
    // fails without a request too.
    EXPECT_EQ(fake.lines(),
              (std::vector<std::string>{"GET /v1/appStoreVersions/V1/appStoreVersionLocalizations",
                                        "GET /v1/apps/A1/appInfos"}));
}
