// Names, titles, listing text, codes and bounds through the real server on a
// real database file: what each tool stores is held to what it is.
#include <filesystem>

#include "BlankForms.h"
#include "FakeASC.h"
#include "TempDir.h"
#include "ToolsTestSupport.h"
#include "stillbrook/audit/Audit.h"
#include "stillbrook/facade/KnownCodes.h"
#include "stillbrook/facade/ShownText.h"
#include "stillbrook/facade/audits/AuditWork.h"
#include "stillbrook/markets/Markets.h"
#include "stillbrook/model/Error.h"
#include "stillbrook/model/TrackedApp.h"

using nlohmann::json;
using stillbrook::KnownCodes::named;
namespace fs = std::filesystem;

namespace {

// The forms the sweeps name in the reports: filler, braille blank, a tag
// character, spaces, the ideographic space.
const std::vector<std::string> reportedForms = {"\u3164", "\u2800", "\U000E0041", "   ", "\u3000"};

// Takes the sentence from the program's own builder, so these tests pin which field a refusal
// names and leave the wording to ShownText.
std::string blankRefusal(const std::string& what) {
    return stillbrook::ShownText::refusal(what);
}

// Each test begins with one tracked app in the us and de markets. The server has to be started
// before the app can be added.
class DeclaredKinds : public mcptest::ToolTest {
protected:
    void SetUp() override {
        start(true);
        app = addTrackedApp({"us", "de"});
    }
    // The whole audit as the tool reports it, for comparing before and after a run of refused
    // calls.
    json auditOf() { return answer("audit_get", {{"appId", app}}); }
    std::string localeRefusal(const std::string& code) {
        return stillbrook::KnownCodes::localeRefusal("The locale", code);
    }

    std::int64_t app = 0;
    testsupport::TempDir dir;
};

// Blanks one field at a time and leaves the others good, so the sentence that comes back can only
// be about that field. Adding, updating and choosing are all tried, since each is a separate way
// for a listing to get in.
TEST_F(DeclaredKinds, AnOptionOrChoiceWithoutAVisibleNameOrTitleIsRefused) {
    const json fields = {{"name", "Lumen"}, {"subtitle", "Calm nights"}, {"keywords", "sleep"}};
    const json added = answer("audit_option_add", {{"appId", app}, {"title", "Mine"}, {"fields", fields}});
    const std::string option = added["options"][0]["id"];
    // Taken after the good option is in, so a refused update that altered that option would show
    // in the comparison after the loop, as would a refused add.
    const json before = auditOf();
    for (const auto& blank : testsupport::blankForms()) {
        SCOPED_TRACE(json(blank).dump());
        json blankName = fields;
        blankName["name"] = blank;
        json blankSubtitle = fields;
        blankSubtitle["subtitle"] = blank;
        EXPECT_EQ(refusal("audit_option_add", {{"appId", app}, {"title", blank}, {"fields", fields}}),
                  blankRefusal(stillbrook::ShownText::optionTitle));
        EXPECT_EQ(refusal("audit_option_add", {{"appId", app}, {"title", "Mine"}, {"fields", blankName}}),
                  blankRefusal(stillbrook::ShownText::listingName));
        EXPECT_EQ(refusal("audit_option_update",
                          {{"appId", app}, {"optionId", option}, {"title", blank}, {"fields", fields}}),
                  blankRefusal(stillbrook::ShownText::optionTitle));
        EXPECT_EQ(
            refusal("audit_option_update", {{"appId", app}, {"optionId", option}, {"fields", blankName}}),
            blankRefusal(stillbrook::ShownText::listingName));
        // What publishing would send to App Store Connect.
        EXPECT_EQ(refusal("audit_choose", {{"appId", app}, {"fields", blankName}}),
                  blankRefusal(stillbrook::ShownText::listingName));
        // An empty subtitle is accepted, as the call after the loop shows, so only blanks that
        // hold some character are expected to be refused here.
        if (!blank.empty()) {
            EXPECT_EQ(
                refusal("audit_option_add", {{"appId", app}, {"title", "Mine"}, {"fields", blankSubtitle}}),
                blankRefusal(stillbrook::ShownText::listingSubtitle));
            EXPECT_EQ(refusal("audit_choose", {{"appId", app}, {"fields", blankSubtitle}}),
                      blankRefusal(stillbrook::ShownText::listingSubtitle));
        }
    }
    EXPECT_EQ(auditOf(), before);

    // A listing may go without a subtitle; an option chosen is one of the
    // audit's.
    json noSubtitle = fields;
    noSubtitle["subtitle"] = "";
    // Two options are the first one, "Mine", and this one, "Bare"; none of the refused adds left
    // an option behind.
    EXPECT_EQ(
        answer("audit_option_add", {{"appId", app}, {"title", "Bare"}, {"fields", noSubtitle}})["options"]
            .size(),
        2u);
    EXPECT_EQ(refusal("audit_choose", {{"appId", app}, {"fields", fields}, {"optionId", "\u3164"}}),
              blankRefusal(stillbrook::ShownText::optionId));
    // The same fields pass with a real option id, so the refusal just above was about the id and
    // nothing else.
    const json chosen = answer("audit_choose", {{"appId", app}, {"fields", fields}, {"optionId", option}});
    EXPECT_EQ(chosen["chosen"]["name"], "Lumen");
}

TEST_F(DeclaredKinds, AnAccountNamedWithNothingVisibleIsNotStored) {
    // A generated P-256 key, so the private key gives no cause for refusal and the blank name or
    // issuer id is what decides.
    const asctest::TestKey key = asctest::makeP256Key();
    for (const auto& blank : reportedForms) {
        SCOPED_TRACE(json(blank).dump());
        EXPECT_EQ(refusal("asc_connect",
                          {{"issuerId", "iss"}, {"keyId", "K1"}, {"privateKey", key.pem}, {"name", blank}}),
                  blankRefusal(stillbrook::ShownText::accountName));
        EXPECT_EQ(refusal("asc_connect", {{"issuerId", blank}, {"keyId", "K1"}, {"privateKey", key.pem}}),
                  blankRefusal("An issuer id"));
    }
    // Neither half of a connection may remain: no account in the settings and no private key among
    // the secrets, where it would be filed under the key id. The good call that follows uses the
    // same key id.
    EXPECT_TRUE(repo().settings.ascAccounts().empty());
    EXPECT_FALSE(secrets->get("asc.K1"));
    answer("asc_connect", {{"issuerId", "iss"}, {"keyId", "K1"}, {"privateKey", key.pem}, {"name", "Team"}});
    ASSERT_EQ(repo().settings.ascAccounts().size(), 1u);
    EXPECT_EQ(repo().settings.ascAccounts()[0].name, "Team");
}

TEST_F(DeclaredKinds, ARecordedChangeKeepsAVisibleOldTextOrNoneUnderAKnownLocale) {
    // The base holds neither an old text nor a locale. Each case copies it and adds the one value
    // under test, so a blank in one can't hide behind the other.
    const json change = {{"appId", app}, {"field", "subtitle"}, {"new", "Calm nights"}};
    for (const auto& blank : reportedForms) {
        SCOPED_TRACE(json(blank).dump());
        json old = change;
        old["old"] = blank;
        EXPECT_EQ(refusal("change_record", old), blankRefusal(stillbrook::ShownText::changeOldText));
        json locale = change;
        locale["locale"] = blank;
        const std::string sentence = refusal("change_record", locale);
        EXPECT_EQ(sentence, localeRefusal(blank));
        // The sentence has to carry the code in the form named() gives it, because a blank quoted
        // as it stands would leave the reader nothing to see.
        EXPECT_NE(sentence.find(named(blank)), std::string::npos);
    }
    // Written out in full, unlike the refusals above, so this one also pins the wording. A code
    // one can see, such as zz, appears in plain quotes.
    EXPECT_EQ(
        refusal("change_record", {{"appId", app}, {"field", "name"}, {"new", "Lumen"}, {"locale", "zz"}}),
        "The locale \"zz\" is not a locale Tessarine knows; use an App Store Connect locale code such as "
        "en-US or ja. Nothing was changed.");
    // No refused call has written a row, so the count of 2 at the end belongs to the two accepted
    // changes alone.
    EXPECT_EQ(count("SELECT COUNT(*) FROM changelog"), 0);

    // An empty old text is a field newly filled; Google Play's form of a
    // locale is one the program knows.
    json filled = change;
    filled["old"] = "";
    filled["locale"] = "en-US";
    answer("change_record", filled);
    json play = change;
    play["locale"] = "ja-JP";
    play["store"] = "play";
    answer("change_record", play);
    EXPECT_EQ(count("SELECT COUNT(*) FROM changelog"), 2);
}

TEST_F(DeclaredKinds, ABriefOfBlanksIsNoneAndAProjectIdOrPackageOfBlanksIsRefused) {
    for (const auto& blank : reportedForms) {
        SCOPED_TRACE(json(blank).dump());
        // A real brief is stored first in each round; without it, the empty brief found afterwards
        // could simply be one that was never set.
        answer("app_context", {{"appId", app}, {"brief", "Night sounds"}});
        answer("app_context", {{"appId", app}, {"brief", blank}});
        // As app_add takes it: no brief.
        EXPECT_EQ(repo().apps.app(app)->brief, "");
    }
    // Stores a good project id first, so the check after the loop shows that refused calls left it
    // in place. The secret is looked up under the project id, so a key saved before the id was
    // checked would turn up there.
    answer("revenue_get", {{"appId", app}, {"projectId", "proj1"}});
    for (const auto& blank : {"\u3164", "\u2800", "\U000E0041", "\u3000"}) {
        SCOPED_TRACE(json(blank).dump());
        EXPECT_EQ(refusal("revenue_get", {{"appId", app}, {"projectId", blank}, {"secretKey", "sk_1"}}),
                  blankRefusal(stillbrook::ShownText::projectId));
    }
    EXPECT_EQ(repo().apps.app(app)->revenueCatKey, "proj1");
    EXPECT_FALSE(secrets->get("revenuecat.\u3164"));

    // A package has a package name's form; empty clears it.
    for (const std::string bad :
         {"\U000E0041", "\u3164", "nope", "com..app", "1com.app", "com.app.", "com.a-b"}) {
        // Apart from the two invisible forms, each breaks one rule: "nope" has no dot, "com..app"
        // an empty part, "1com.app" a leading digit, "com.app." a dot at the end and "com.a-b" a
        // hyphen.
        SCOPED_TRACE(json(bad).dump());
        EXPECT_EQ(refusal("app_playPackage", {{"appId", app}, {"package", bad}}),
                  "The Google Play package " + named(bad) +
                      " is not a package name; it is written like com.example.app. Nothing was changed.");
    }
    EXPECT_EQ(repo().apps.app(app)->playPackage, std::nullopt);
    // The spaces around the name are dropped before it is stored; a digit and an underscore inside
    // a part are allowed.
    answer("app_playPackage", {{"appId", app}, {"package", " com.example.app_2 "}});
    EXPECT_EQ(repo().apps.app(app)->playPackage, "com.example.app_2");
    answer("app_playPackage", {{"appId", app}, {"package", ""}});
    // Clearing leaves no value at all rather than an empty string, the same state as before a
    // package was ever set.
    EXPECT_EQ(repo().apps.app(app)->playPackage, std::nullopt);
}

TEST_F(DeclaredKinds, LocalesAreOnesTheProgramKnows) {
    // A chosen listing and one stored locale are in place before the snapshot, so a refused call
    // that replaced or dropped either of them would show in the comparison after the loop.
    w().audits().auditChoose(app, {.name = "Lumen", .subtitle = "", .keywords = "sleep"}, {"sleep"},
                             std::nullopt);
    answer("audit_locale_set", {{"appId", app}, {"locale", "de-DE"}, {"fields", {{"name", "Lumen"}}}});
    const json before = auditOf();
    const int jobs = count("SELECT COUNT(*) FROM jobs");
    // "de-de" differs from the accepted "de-DE" only in case, so codes are matched exactly;
    // "en-ZZ" shows that a known language with an unknown region isn't enough.
    for (const std::string code : {"   ", "\u3164", "zz", "de-de", "en-ZZ"}) {
        SCOPED_TRACE(json(code).dump());
        EXPECT_EQ(
            refusal("audit_locale_set", {{"appId", app}, {"locale", code}, {"fields", {{"name", "Lumen"}}}}),
            localeRefusal(code));
        EXPECT_EQ(refusal("audit_locale_pick",
                          {{"appId", app}, {"locale", code}, {"keyword", "sleep"}, {"text", "rest"}}),
                  localeRefusal(code));
        // A good locale stands beside the bad one: the whole call is refused, and the count of
        // probe_plans below shows that no plan was stored for en-US either.
        EXPECT_EQ(refusal("probe_plan", {{"appId", app}, {"locales", {"en-US", code}}}), localeRefusal(code));
        EXPECT_EQ(refusal("audit_localize", {{"appId", app}, {"locales", {code}}}), localeRefusal(code));
        EXPECT_EQ(refusal("audit_english", {{"appId", app}, {"locale", code}}),
                  stillbrook::KnownCodes::localeRefusal("The main locale", code));
    }
    EXPECT_EQ(auditOf(), before);
    EXPECT_EQ(count("SELECT COUNT(*) FROM jobs"), jobs);
    EXPECT_EQ(count("SELECT COUNT(*) FROM probe_plans"), 0);
    // The window's road meets the same rule.
    EXPECT_THROW(
        w().audits().auditLocaleSet(app, "\u3164", {.name = "Lumen", .subtitle = "", .keywords = ""}),
        stillbrook::RefusalError);

    EXPECT_EQ(answer("probe_plan", {{"appId", app}, {"locales", {"en-US", "ja"}}})["words"].size(), 2u);
}

// Of the three entries in own_terms_only, "DE " is trimmed and lowercased to de and files one "-"
// row. "zz" and the ideographic space file nothing, and the import still goes through.
TEST_F(DeclaredKinds, AnImportedFileFilesNoPhraseUnderAnUnknownStorefront) {
    const fs::path folder = dir.path() / "aso";
    fs::create_directories(folder / "keywords");
    testsupport::writeFile(folder / "keywords" / "lumen.json",
                           R"({"app":"lumen","track_id":"555","store_title":"Lumen","countries":["us","de"],
                               "own_terms_only":["zz","\u3000","DE "],"terms":["sleep sounds"]})");
    answer("import_aso", {{"folder", folder.string()}, {"app", "lumen"}});
    EXPECT_EQ(count("SELECT COUNT(*) FROM terms WHERE storefront NOT IN ('de')"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM terms WHERE storefront='de' AND text='-'"), 1);
}

TEST_F(DeclaredKinds, NumbersAndListsPastTheirBoundsAreRefusedBeforeAnythingStarts) {
    // Compared with a count taken at the start instead of zero, so jobs that already exist don't
    // matter.
    const int jobs = count("SELECT COUNT(*) FROM jobs");
    EXPECT_EQ(refusal("appleads_pull", {{"weeks", 99}}),
              "weeks is out of range: it must be a whole number from 1 to 13. Nothing was changed.");
    // 201 is the first length past this list's limit of 200, and 5001 below the first past the
    // 5000 that phrases may hold; the limit belongs to the argument, not to lists in general.
    EXPECT_EQ(refusal("check_run", {{"appId", app}, {"storefronts", std::vector<std::string>(201, "us")}}),
              "storefronts holds 201 items; a list holds at most 200. Nothing was changed.");
    EXPECT_EQ(
        refusal("audit_measure", {{"appId", app}, {"phrases", std::vector<std::string>(5001, "sleep")}}),
        "phrases holds 5001 items; a list holds at most 5000. Nothing was changed.");
    EXPECT_EQ(count("SELECT COUNT(*) FROM jobs"), jobs);
    // The limit is on items as sent, not on distinct ones: 40000 copies of a single market are
    // refused, and the app keeps the two markets from SetUp.
    EXPECT_EQ(refusal("app_markets", {{"appId", app}, {"markets", std::vector<std::string>(40000, "us")}}),
              "markets holds 40000 items; a list holds at most 200. Nothing was changed.");
    EXPECT_EQ(repo().apps.app(app)->markets, (std::vector<std::string>{"us", "de"}));
    // Every one of the 52 markets, each twice, is within it.
    std::vector<std::string> all;
    for (int twice = 0; twice < 2; ++twice)
        for (const auto& storefront : stillbrook::Markets::all()) all.push_back(storefront.code);
    // 52 markets twice make 104 items, under the limit of 200. The reply is as long as the list
    // sent, so repeats are not folded together in it.
    EXPECT_EQ(answer("app_markets", {{"appId", app}, {"markets", all}})["markets"].size(), all.size());
}

}  // namespace
