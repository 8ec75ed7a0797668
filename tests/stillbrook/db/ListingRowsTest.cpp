// Listings, chat, the change log, the funnel, probes and App Store Connect
// accounts.
#include "RepoFixture.h"

#include <nlohmann/json.hpp>

#include <unordered_set>

#include "stillbrook/markets/ProbeReading.h"
#include "stillbrook/model/Clock.h"
#include "stillbrook/scoring/Tactics.h"

namespace repotest {
namespace {

// Gives every test of this suite one app to hang rows on. The base SetUp runs first, so addApp
// works on a fixture that is already prepared.
class RepoListingsTest : public RepoTest {
protected:
    void SetUp() override {
        RepoTest::SetUp();
        app_ = addApp();
    }
    int64_t app_ = 0;
};

// Fills the short texts only; a test that needs a description or promo text sets it on the result.
// For the three optional texts, nullopt means the source gave no text, while "" is a text that
// happens to be empty. The merge treats the two differently.
Listing listing(std::string locale, std::string source, std::optional<std::string> name,
                std::optional<std::string> subtitle, std::optional<std::string> keywords,
                std::string fetchedAt) {
    Listing l;
    l.locale = std::move(locale);
    l.source = std::move(source);
    l.name = std::move(name);
    l.subtitle = std::move(subtitle);
    l.keywords = std::move(keywords);
    l.fetchedAt = std::move(fetchedAt);
    return l;
}

// Two rows of one locale, one per source, are read back as one listing, field by field: the App
// Store Connect value counts if there is one, else the store page's. For en-US the asc row has no
// name, so "Photo Lab" shows through, but its "" subtitle beats "Edit fast".
TEST_F(RepoListingsTest, ListingsMergeStorePageAndAppStoreConnect) {
    Listing store = listing("en-US", "store", "Photo Lab", "Edit fast", std::nullopt, "2026-01-01T00:00:00Z");
    store.description = "Long text";
    repo().listings.saveListing(app_, store);
    repo().listings.saveListing(
        app_, listing("en-US", "asc", std::nullopt, "", "photo,edit", "2026-02-02T00:00:00Z"));
    Listing onlyStore =
        listing("de-DE", "store", "Fotolabor", std::nullopt, std::nullopt, "2026-01-03T00:00:00Z");
    repo().listings.saveListing(app_, onlyStore);
    Listing onlyAsc = listing("fr-FR", "asc", "Labo", "Photo", "photo", "2026-01-04T00:00:00Z");
    repo().listings.saveListing(app_, onlyAsc);

    auto all = repo().listings.listings(app_);
    ASSERT_EQ(all.size(), 3u);
    Listing merged = all["en-US"];
    EXPECT_EQ(merged.source, "asc");
    EXPECT_EQ(merged.name, "Photo Lab");
    EXPECT_EQ(merged.subtitle, "");  // an empty text from App Store Connect is a text
    EXPECT_EQ(merged.keywords, "photo,edit");
    EXPECT_EQ(merged.description, "Long text");
    // The merged listing carries the store page's time, although its source says asc and the asc
    // row was fetched a month later.
    EXPECT_EQ(merged.fetchedAt, "2026-01-01T00:00:00Z");
    // With a single source for a locale there is nothing to merge, so the listing comes back equal
    // to the saved one, source and missing texts included.
    EXPECT_EQ(all["de-DE"], onlyStore);
    EXPECT_EQ(all["fr-FR"], onlyAsc);
    // An app id without listings gives an empty map, not an error.
    EXPECT_TRUE(repo().listings.listings(999).empty());
}

// Saving the same app, locale and source again updates the stored row by two rules. Name and
// subtitle are taken as they come, so a missing subtitle erases "Sub". Keywords and promo are
// replaced only by a value, so "kw" and "Promo" survive a save that lacks them.
TEST_F(RepoListingsTest, SaveListingKeepsLongTextsButNotNameOrSubtitle) {
    Listing first = listing("en-US", "asc", "Name", "Sub", "kw", "t1");
    first.promo = "Promo";
    repo().listings.saveListing(app_, first);
    repo().listings.saveListing(app_, listing("en-US", "asc", "Name 2", std::nullopt, std::nullopt, "t2"));
    Listing stored = repo().listings.listings(app_)["en-US"];
    EXPECT_EQ(stored.name, "Name 2");
    EXPECT_FALSE(stored.subtitle);
    EXPECT_EQ(stored.keywords, "kw");
    EXPECT_EQ(stored.promo, "Promo");
    EXPECT_EQ(stored.fetchedAt, "t2");
}

TEST_F(RepoListingsTest, ChatStoresActionsAndReadsByScope) {
    ProposedAction add;
    add.kind = "add_keyword";
    add.label = "collage";
    int64_t a = repo().audits.addChat(app_, "board", "user", "Which words?", {});
    int64_t b = repo().audits.addChat(app_, "board", "assistant", "Try collage.", {add});
    int64_t c = repo().audits.addChat(app_, "optimize", "user", "Hi", {});
    // A message without actions is stored as the JSON text of an empty array, not as NULL.
    EXPECT_EQ(db().scalar("SELECT actions FROM chat WHERE id=?", {a}).string(), "[]");

    // The scope argument narrows the list; without it the messages of all scopes come back. Both
    // lists run from oldest to newest, which is why b is second and c is last.
    auto board = repo().audits.chat(app_, std::string("board"));
    ASSERT_EQ(board.size(), 2u);
    EXPECT_EQ(board[1].id, b);
    EXPECT_EQ(board[1].appId, app_);
    EXPECT_EQ(board[1].actions, std::vector<ProposedAction>{add});
    EXPECT_EQ(repo().audits.chat(app_).size(), 3u);
    EXPECT_EQ(repo().audits.chat(app_).back().id, c);

    // The update replaces the stored action list as a whole, so the caller passes the full list
    // with the changed flag in it.
    add.applied = true;
    repo().audits.updateChatActions(b, {add});
    EXPECT_EQ(repo().audits.chat(app_, std::string("board"))[1].actions[0].applied, true);

    // This stored action has a label and nothing else. Reading it must not throw or lose the
    // message: the message is still returned, with an empty action list.
    db().run("UPDATE chat SET actions='[{\"label\":\"x\"}]' WHERE id=?", {b});
    EXPECT_TRUE(repo().audits.chat(app_, std::string("board"))[1].actions.empty());

    // Clearing without a scope empties "board" and "optimize" alike.
    repo().audits.clearChat(app_);
    EXPECT_TRUE(repo().audits.chat(app_).empty());
}

TEST_F(RepoListingsTest, ChangeLogWithTacticAndVerdicts) {
    // The change with the later date is logged first, so ids and dates run in opposite directions.
    // The checks below can then tell an order by date from an order by insertion.
    int64_t later =
        repo().audits.logChange(app_, "2026-03-02", "ios", std::string("en-US"), "subtitle", std::nullopt,
                                std::string("New sub"), "app", 7, true, std::string("[]"));
    int64_t earlier = repo().audits.logChange(app_, "2026-03-01", "ios", std::nullopt, "keywords",
                                              std::string("a,b"), std::string("a,c"), "user");
    int64_t other = addApp("Other");
    repo().audits.logChange(other, "2026-01-01", "play", std::nullopt, "name", std::string("x"),
                            std::string("y"), "import");

    auto entries = repo().audits.changes(app_);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].id, earlier);
    EXPECT_EQ(entries[1].id, later);
    EXPECT_TRUE(entries[1].heldOut);
    EXPECT_EQ(entries[1].experimentId, 7);
    // No tactic is passed to logChange; it is worked out from the field and the text before the
    // change. The subtitle had no earlier text, the keywords had "a,b".
    EXPECT_EQ(entries[1].tactic, Tactics::of("subtitle", std::nullopt));
    EXPECT_EQ(entries[0].tactic, Tactics::of("keywords", std::string_view("a,b")));
    EXPECT_FALSE(entries[0].heldOut);
    EXPECT_EQ(db().scalar("SELECT held_out FROM changelog WHERE id=?", {later}).int_(), 1);
    EXPECT_EQ(repo().audits.allChanges().size(), 3u);
    // Entries of all apps are ordered by date as well: the row of the other app was written last
    // but is dated 2026-01-01, so it leads.
    EXPECT_EQ(repo().audits.allChanges().front().appId, other);

    repo().audits.setVerdict(earlier, "worked", "Ranks rose.");
    auto judged = repo().audits.changes(app_)[0];
    EXPECT_EQ(judged.verdict, "worked");
    EXPECT_EQ(judged.verdictReason, "Ranks rose.");
    // The caller gives no date; setVerdict stamps the day of judging itself.
    EXPECT_EQ(judged.judgedAt, Clock::today());
    // Verdict, reason and judging day are cleared together, so an entry never keeps a day or
    // reason for a verdict it no longer has.
    repo().audits.clearVerdict(earlier);
    auto cleared = repo().audits.changes(app_)[0];
    EXPECT_FALSE(cleared.verdict);
    EXPECT_FALSE(cleared.verdictReason);
    EXPECT_FALSE(cleared.judgedAt);
}

TEST_F(RepoListingsTest, FunnelAndProbesUpsert) {
    repo().funnel.saveFunnel(app_, "2026-03-01", "US", "search", 10, 5, 4, 1);
    // Same app, day, territory and source type as the line above: the new figures replace the old
    // ones and are not added up, so impressions read 20 and not 30. The browse row differs in
    // source type and stays separate, which makes two rows.
    repo().funnel.saveFunnel(app_, "2026-03-01", "US", "search", 20, 6, 5, 2);
    repo().funnel.saveFunnel(app_, "2026-03-01", "US", "browse", 1, 1, 1, 1);
    EXPECT_EQ(db().scalar("SELECT COUNT(*) FROM funnel").int_(), 2);
    auto row = db().one("SELECT * FROM funnel WHERE source_type='search'");
    EXPECT_EQ(row->int_("impressions"), 20);
    EXPECT_EQ(row->int_("downloads"), 2);

    repo().listings.saveProbe(app_, ProbeReading{"us", "en-US", "zorblax", 3, true, "2026-03-01"});
    // Storefront and locale match the first reading while the probe word and the day differ. One
    // row is left, so word and day do not tell probes apart.
    ProbeReading second{"us", "en-US", "quillet", std::nullopt, false, "2026-03-02"};
    repo().listings.saveProbe(app_, second);
    auto probes = repo().listings.probes(app_);
    ASSERT_EQ(probes.size(), 1u);
    EXPECT_EQ(probes[0], second);
    // The missing rank is written as NULL over the earlier 3; an update that skipped empty values
    // would leave the old rank beside the new word.
    EXPECT_TRUE(db().scalar("SELECT rank FROM probes").isNull());
}

TEST_F(RepoListingsTest, AccountsAreIdentifiedByKeyId) {
    int64_t a = repo().settings.addASCAccount("Work", "issuer-1", "KEY1");
    int64_t b = repo().settings.addASCAccount("Home", "issuer-2", "KEY2");
    // Read before the second add, so that the comparison below can show an overwritten creation
    // time.
    std::string created = db().scalar("SELECT created FROM asc_accounts WHERE id=?", {a}).string().value();
    // A known key id updates name and issuer in place and returns the existing row's id instead of
    // making a third account.
    EXPECT_EQ(repo().settings.addASCAccount("Work renamed", "issuer-9", "KEY1"), a);
    EXPECT_EQ(db().scalar("SELECT created FROM asc_accounts WHERE id=?", {a}).string(), created);

    auto accounts = repo().settings.ascAccounts();
    ASSERT_EQ(accounts.size(), 2u);
    // The extra parentheses keep the preprocessor from splitting the braced initializer at its
    // commas into several macro arguments.
    EXPECT_EQ(accounts[0], (SettingRows::ASCAccount{a, "Work renamed", "issuer-9", "KEY1"}));
    EXPECT_EQ(accounts[1].id, b);
}

TEST_F(RepoListingsTest, RemovingOneAccountKeepsTheOthers) {
    int64_t a = repo().settings.addASCAccount("Work", "issuer-1", "KEY1");
    int64_t b = repo().settings.addASCAccount("Home", "issuer-2", "KEY2");
    repo().settings.removeASCAccount(a);
    auto accounts = repo().settings.ascAccounts();
    ASSERT_EQ(accounts.size(), 1u);
    EXPECT_EQ(accounts[0].id, b);

    repo().settings.removeASCAccount(9999);  // no such account: nothing goes
    EXPECT_EQ(repo().settings.ascAccounts().size(), 1u);

    // Brings the table back to two rows, so removing all accounts is tried on more than one.
    repo().settings.addASCAccount("Third", "issuer-3", "KEY3");
    repo().settings.removeAllASCAccounts();
    EXPECT_TRUE(repo().settings.ascAccounts().empty());
}

// The exact text can be compared because nlohmann's default object type keeps its keys sorted: id,
// issuerId, keyId, name. Reading back gives an empty result, not an exception, when a key is
// missing or has the wrong type.
TEST(ASCAccountTest, JsonHasFourRequiredKeys) {
    SettingRows::ASCAccount account{3, "Work", "issuer", "KEY"};
    EXPECT_EQ(account.toJson().dump(), R"({"id":3,"issuerId":"issuer","keyId":"KEY","name":"Work"})");
    EXPECT_EQ(SettingRows::ASCAccount::fromJson(account.toJson()), account);
    auto missing = account.toJson();
    missing.erase("keyId");
    EXPECT_FALSE(SettingRows::ASCAccount::fromJson(missing));
    auto mistyped = account.toJson();
    // A number written as text is not converted: "3" is refused as an id.
    mistyped["id"] = "3";
    EXPECT_FALSE(SettingRows::ASCAccount::fromJson(mistyped));
}

// Four variants each differ from the account in exactly one field. If equality ignored that field,
// the variant would compare equal here, and the set would end below 1 + 4 = 5 entries if the hash
// left it out too.
TEST(ASCAccountTest, EqualityAndHashingCoverAllFourFields) {
    SettingRows::ASCAccount account{3, "Work", "issuer", "KEY"};
    // The second copy is dropped only if equal accounts also hash alike, as the set looks for an
    // equal element by its hash.
    std::unordered_set<SettingRows::ASCAccount> set{account, account};
    EXPECT_EQ(set.size(), 1u);
    for (auto changed : {SettingRows::ASCAccount{4, "Work", "issuer", "KEY"},
                         SettingRows::ASCAccount{3, "Home", "issuer", "KEY"},
                         SettingRows::ASCAccount{3, "Work", "other", "KEY"},
                         SettingRows::ASCAccount{3, "Work", "issuer", "KEY2"}}) {
        EXPECT_NE(changed, account);
        set.insert(changed);
    }
    EXPECT_EQ(set.size(), 5u);
}

}  // namespace
}  // namespace repotest
