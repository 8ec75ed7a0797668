// The tool table: every tool's name, description, parameter schemas, required
// arguments and destructive flag, exactly as agents read them, in the order
// `tools/list` gives them; and what each says of itself to the server: which
// rows its arguments name, whether it only reads, what its refusals say was
// not done, and whether it answers what it finds for a row that is not there.
#include <string>
#include <utility>

#include "stillbrook/facade/Wrenlow.h"
#include "stillbrook/facade/background/BackgroundWork.h"
#include "stillbrook/facade/keywords/KeywordWork.h"
#include "stillbrook/facade/setup/SettingsWork.h"
#include "stillbrook/markets/CheckSpeed.h"
#include "stillbrook/mcp/MCPHandlers.h"
#include "stillbrook/model/Enums.h"
#include "stillbrook/model/Error.h"
#include "stillbrook/model/Job.h"
#include "stillbrook/model/Keyword.h"
#include "stillbrook/model/MissingRow.h"
#include "stillbrook/model/TrackedApp.h"
#include "stillbrook/platform/Words.h"

namespace stillbrook {

namespace {

using nlohmann::json;
using Props = std::map<std::string, json>;

// Each text argument says what it holds (MCPServer::TextKind), and the
// tests sweep the catalogue by it: a name or phrase must hold something one
// can see, wherever the tool passes it on.
constexpr auto visible = MCPServer::TextKind::shown;
// The kind for arguments where an empty or unusual text has a meaning of its own or is judged
// elsewhere. An empty `brief` clears it in `app_context`, an empty `text` removes the override in
// `term_set`, and paths, dates and the 'none' of `app_move` are left to the tool.
constexpr auto anyText = MCPServer::TextKind::free;
// Used for the `old` text of `change_record` and for `projectId` and `secretKey` of `revenue_get`.
// Keep it apart from `visible`, which `new` in `change_record` uses, since the tests tell the two
// kinds apart.
constexpr auto visibleOrNone = MCPServer::TextKind::shownOrNone;
// The kind for codes and fixed words, such as market codes, locales and genres. The Google Play
// package of `app_playPackage` has it as well, though no list of packages exists and an empty
// value is how that tool clears it.
constexpr auto fromList = MCPServer::TextKind::code;

// Builds a plain string schema, then lets withKind tag it with what the text holds. The kind comes
// first and has no default, so a new text argument cannot be written without choosing one.
json s(MCPServer::TextKind kind, const std::string& d) {
    return MCPServer::withKind({{"type", "string"}, {"description", d}}, kind);
}
// As s(), for an argument that takes several values: arr() makes the array schema and the kind is
// put on that, so it speaks for the texts in the list.
json list(MCPServer::TextKind kind, const std::string& d) {
    return MCPServer::withKind(MCPServer::arr(d), kind);
}
// A whole number with no range and no link to a stored row. Numbers with limits use MCPServer::i
// with their bounds, such as 1 to 13 for `weeks`, and ids that must be looked up use id(). The
// `accountId` of `asc_test` and `asc_disconnect` is made here, so refuseMissingRows passes over it
// and its handler deals with an unknown account.
json n(const std::string& d) {
    return {{"type", "integer"}, {"description", d}};
}
// The schema carries no default. Where leaving the flag out matters, the description has to say
// so, as `dryRun` of `audit_publish` does with "default true", and the handler has to agree with
// those words.
json b(const std::string& d) {
    return {{"type", "boolean"}, {"description", d}};
}
// The schema says "object" and no more, so the description is where an agent learns which keys to
// send, as in {provider, model}. The handler must read the keys itself and cope with missing or
// extra ones.
json o(const std::string& d) {
    return {{"type", "object"}, {"description", d}};
}

// An argument that names a stored row by its id: the server looks for the
// row before the tool's work and refuses an id of one that is not there.
using Row = MCPServer::RowKind;
// The row kind travels inside the schema, and refuseMissingRows reads it back with
// MCPServer::rowKind. An id made with n() instead would be offered to agents just the same but
// never looked up. `to` in `app_move` calls withRow directly because it is a string that can also
// say 'none'.
json id(Row kind, const std::string& d) {
    return MCPServer::withRow(n(d), kind);
}

// What a tool does, which tools/list's read-only hint and the tool's
// refusals say: it only reads; it writes stored rows; it starts work that
// runs as a background job; or it saves a keyword, whose refusals say so as
// the facade's own refusals of it do.
struct Does {
    // With this constructor and no default one, a Does cannot be made from nothing or from the
    // flag alone. Every entry therefore has to name one of the constants below or give both
    // values.
    constexpr Does(bool onlyReads, const char* notDone) : readOnly(onlyReads), unchanged(notDone) {}
    // Handed to the server with the tool in registerAll. It is separate from Entry::destructive:
    // `app_add` is neither read-only nor destructive, while `app_remove` is destructive. No entry
    // pairs `reads` with destructive, and a new one should not either, as the two hints would
    // contradict each other.
    bool readOnly;
    // The sentence a refusal ends with: what was not done.
    const char* unchanged;
};
// Shares its sentence with `writes`, so the flag is the whole difference between them. A
// `board_get` for an app that is gone is refused with this sentence at its end.
constexpr Does reads{true, "Nothing was changed."};
// Also covers tools whose main effect lies outside the stored rows of one app, such as
// `asc_connect` and `audit_publish`. What matters for the choice is that the tool must not be
// offered as read-only.
constexpr Does writes{false, "Nothing was changed."};
// For tools whose work goes on after the answer, such as `check_run` or `audit_localize`. A
// refusal comes before any job exists, so the sentence speaks of starting and not of changing.
constexpr Does starts{false, "Nothing was started."};
// Used by `keyword_add` alone. `keyword_update`, `keyword_hide` and `keyword_remove` act on a
// keyword that already exists and use `writes`.
constexpr Does savesKeyword{false, "The keyword was not saved."};

// What a call that names a row that is not there (never added, or removed
// by another window, agent or process) gets: a refusal in one sentence
// before the work, or the tool's own answer of what it finds there (an empty
// audit, no readings, no jobs to wait for; a folder that is gone left gone),
// which writes nothing for that row. A key offered to `revenue_get` is kept
// only while its app is (the facade checks that in its write).
enum class Missing { refused, answered };
// Also the value for tools that name no row at all, such as `markets_list`. There it has no
// effect, because the lookup finds no argument with a row kind.
constexpr auto refusesMissing = Missing::refused;
// With this value the lookup is skipped completely, so the handler itself meets an id that leads
// nowhere. Some tools that write use it too (`folder_rename`, `folder_remove`, `job_stop`). Before
// giving it to another tool, make sure its handler has a sensible answer for a missing row and
// writes nothing for it.
constexpr auto answersMissing = Missing::answered;

// Takes the allowed values from the AutoCheck enum, so a case added there appears in the schemas
// of `app_autoCheck` and `settings_save` without an edit here. The order of the cases is the order
// agents see.
std::vector<std::string> autoChecks() {
    std::vector<std::string> out;
    // The raw text of a case is what an agent sends back as the argument, so changing what toRaw
    // gives changes the tool's interface and not just its wording.
    for (auto c : allCases<AutoCheck>()) out.emplace_back(toRaw(c));
    return out;
}

// The same for the `checkSpeed` choices of `settings_save`. The cases come from the CheckSpeeds
// list and not from the allCases template, so a new speed has to be in that list to be offered.
std::vector<std::string> checkSpeeds() {
    std::vector<std::string> out;
    for (auto c : CheckSpeeds::allCases) out.emplace_back(toRaw(c));
    return out;
}

// An entry states every field: one left out moves the rest onto fields of
// other types, which does not compile.
struct Entry {
    // Joins the entry to its handler: registerAll looks this exact text up in the handler table
    // and throws if it is not there. Renaming a tool means changing both places together.
    std::string name;
    // A hint passed on to the server with the tool. Nothing in this wrapper asks for confirmation
    // or holds a call back because of it, so the description of such a tool mostly says it in
    // words too.
    bool destructive;
    // Split in registerAll: the flag goes to the server, and the sentence is copied into the
    // tool's handler for its missing-row refusals.
    Does does;
    // Used twice in registerAll: it decides whether the row lookup runs before the handler, and it
    // is told to the server as part of the tool.
    Missing missing;
    // Each name here must also be a key of `properties`. An argument that can be left out but
    // carries a row kind, such as `folder` of `app_add`, is looked up when it is given and ignored
    // when it is not.
    std::vector<std::string> required;
    // Agents choose a tool by this text, so it is part of the behaviour: defaults, limits and what
    // an empty value does are told here. Texts that name the Keychain go through
    // platform::localWords.
    std::string description;
    // A map sorted by argument name, so the order in which an entry writes its arguments is lost,
    // and rows are looked up in name order. A key written twice in one entry would leave a single
    // argument without any complaint.
    Props properties;
};

// The first tools of tools/list: reading, apps, keywords and checks.
std::vector<Entry> coreTools() {
    using S = MCPServer;
    // Built once and copied into each entry that takes an app. Since it carries Row::app, using it
    // is enough to have the id looked up. `session_update` writes its own with other words but the
    // same row kind, because a brainstorm is looked up as an app row.
    const json appId = id(Row::app, "App id");
    return {
        {"status",
         false,
         reads,
         refusesMissing,
         {},
         "Lists tracked apps, markets, connections, and recent jobs. Start here.",
         {}},
        {"overview",
         false,
         reads,
         refusesMissing,
         {},
         "One line per tracked entry with markets, keyword counts, check status, audit stage, and running "
         "jobs.",
         {{"kind", S::e("Filter by kind", {"mine", "competitor", "brainstorm"})}}},
        {"board_get",
         false,
         reads,
         refusesMissing,
         {"appId"},
         "Returns the keyword grid with ranks, demand, difficulty, and verdicts per market, plus competitors "
         "and "
         "chat.",
         {{"appId", appId}, {"storefront", s(fromList, "Only this market (e.g. us)")}}},
        {"term_get",
         false,
         reads,
         answersMissing,
         {"appId", "keywordId", "storefront"},
         "Returns one keyword's rank history, demand and difficulty breakdown, and top apps for one market.",
         {{"appId", appId},
          {"keywordId", id(Row::keyword, "Keyword id")},
          {"storefront", s(fromList, "Market code")}}},
        {"markets_list",
         false,
         reads,
         refusesMissing,
         {},
         "Lists every storefront code with its country, language, locales, market size and payments flag.",
         {}},
        {"ai_status",
         false,
         reads,
         refusesMissing,
         {},
         "Shows which AI CLIs (Claude Code, Codex, OpenCode, Ollama) are installed and their models.",
         {}},
        {"wait",
         false,
         reads,
         answersMissing,
         {},
         "Waits until a job changes state or the time runs out, then returns. Call again while jobs run.",
         {{"appId", id(Row::app, "Only this app's jobs")}, {"seconds", S::clamped(S::i("5-50", 5, 50))}}},
        {"store_search",
         false,
         reads,
         refusesMissing,
         {"term"},
         "Finds the top 8 App Store apps for a name, niche, or App Store link.",
         {{"term", s(visible, "Name, niche or link")}, {"storefront", s(fromList, "Market (default us)")}}},
        {"asc_apps",
         false,
         reads,
         refusesMissing,
         {},
         "Lists every app visible to the connected App Store Connect accounts.",
         {}},
        {"app_add",
         false,
         writes,
         refusesMissing,
         {"url"},
         "Starts tracking an app from its App Store URL or ID and kicks off background work.",
         {{"url", s(visible, "App Store URL or id")},
          {"kind", S::e("mine or competitor", {"mine", "competitor"})},
          {"folder", id(Row::folder, "Folder id")},
          {"markets", list(fromList, "Market codes, ordered")},
          {"brief", s(anyText, "Product brief")}}},
        {"app_context",
         false,
         writes,
         refusesMissing,
         {"appId", "brief"},
         "Saves or replaces an app's product brief, which later AI work uses. Empty clears it.",
         {{"appId", appId}, {"brief", s(anyText, "Brief")}}},
        {"app_playPackage",
         false,
         writes,
         refusesMissing,
         {"appId", "package"},
         "Sets (or clears, with an empty value) the app's Google Play package, which turns on Google Play "
         "checks.",
         {{"appId", appId}, {"package", s(fromList, "e.g. com.example.app")}}},
        {"app_addAll",
         false,
         writes,
         refusesMissing,
         {},
         "Starts tracking every App Store Connect app that isn't tracked yet, as your own apps.",
         {}},
        {"app_kind",
         false,
         writes,
         refusesMissing,
         {"appId", "kind"},
         "Moves an app between My Apps and Competitors.",
         {{"appId", appId}, {"kind", S::e("Kind", {"mine", "competitor"})}}},
        {"app_move",
         false,
         writes,
         refusesMissing,
         {"appId", "to"},
         "Moves an entry to a sidebar folder, optionally above another entry.",
         {{"appId", appId},
          {"to", MCPServer::withRow(s(anyText, "Folder id, or 'none'"), Row::folder)},
          {"before", id(Row::app, "Place above this app id")}}},
        {"folder_create",
         false,
         writes,
         refusesMissing,
         {"name"},
         "Creates a sidebar folder and returns its ID.",
         {{"name", s(visible, "Name")}, {"kind", S::e("Section", {"mine", "competitor", "brainstorm"})}}},
        {"folder_rename",
         false,
         writes,
         answersMissing,
         {"folderId", "name"},
         "Renames a sidebar folder.",
         {{"folderId", id(Row::folder, "Folder id")}, {"name", s(visible, "Name")}}},
        {"folder_remove",
         true,
         writes,
         answersMissing,
         {"folderId"},
         "Deletes a folder; its entries move back to their default lists.",
         {{"folderId", id(Row::folder, "Folder id")}}},
        {"import_astro",
         false,
         writes,
         refusesMissing,
         {"file"},
         "Imports keyword evidence from an Astro export (CSV or JSON), optionally as a preview only.",
         {{"file", s(anyText, "Path to the export")},
          {"preview", b("Count only")},
          {"appId", id(Row::app, "Also add the terms to this app")},
          {"storefront", s(fromList, "Default market")}}},
        {"astro_get",
         false,
         reads,
         answersMissing,
         {"appId"},
         "Returns the Astro data saved for an app's phrases: popularity (raw and calibrated) and difficulty.",
         {{"appId", appId}}},
        {"app_markets",
         false,
         writes,
         refusesMissing,
         {"appId", "markets"},
         "Sets an app's tracked countries and their display order.",
         {{"appId", appId}, {"markets", list(fromList, "Market codes")}}},
        {"app_autoCheck",
         false,
         writes,
         refusesMissing,
         {"appId", "autoCheck"},
         "Sets how often an app is automatically re-checked.",
         {{"appId", appId}, {"autoCheck", S::e("Frequency", autoChecks())}}},
        {"app_fetch",
         false,
         starts,
         refusesMissing,
         {"appId"},
         "Re-reads an app's name, subtitle, description and (with App Store Connect) keyword field for each "
         "locale.",
         {{"appId", appId}}},
        {"app_remove",
         true,
         writes,
         refusesMissing,
         {"appId"},
         "Stops tracking an app and deletes its keywords. Destructive.",
         {{"appId", appId}}},
        {"session_create",
         false,
         writes,
         refusesMissing,
         {"brief"},
         "Starts a keyword brainstorm from a topic, without an app.",
         {{"brief", s(visible, "Topic")}, {"markets", list(fromList, "Markets")}}},
        {"session_update",
         false,
         writes,
         refusesMissing,
         {"appId"},
         "Renames a brainstorm or changes its topic.",
         {{"appId", id(Row::app, "Session id")},
          {"name", s(visible, "Name")},
          {"brief", s(visible, "Topic")}}},
        {"keywords_brainstorm",
         false,
         starts,
         refusesMissing,
         {"appId"},
         "Has the AI rebuild an app's keyword list from its listing plus ideas, then checks new phrases.",
         {{"appId", appId}}},
        {"keyword_add",
         false,
         savesKeyword,
         refusesMissing,
         {"appId", "label"},
         "Tracks a new English keyword, with optional per-market phrases.",
         {{"appId", appId},
          {"label", s(visible, "English phrase")},
          {"scope", S::e("all markets or English only", {"all", "english"})},
          {"terms", o("{storefront: phrase}")},
          {"section", S::e("Section", {"idea", "listing"})}}},
        {"keyword_localize",
         false,
         starts,
         refusesMissing,
         {"keywordId"},
         "Writes a native phrase for every tracked market missing one (English-first language check), then "
         "checks "
         "it.",
         {{"keywordId", id(Row::keyword, "Keyword id")}}},
        {"keyword_update",
         false,
         writes,
         refusesMissing,
         {"keywordId", "label"},
         "Renames a keyword's English phrase.",
         {{"keywordId", id(Row::keyword, "Keyword id")}, {"label", s(visible, "Phrase")}}},
        {"keyword_hide",
         false,
         writes,
         refusesMissing,
         {"keywordId", "hidden"},
         "Hides or shows a keyword without deleting it.",
         {{"keywordId", id(Row::keyword, "Keyword id")}, {"hidden", b("Hidden")}}},
        {"keyword_remove",
         true,
         writes,
         refusesMissing,
         {"keywordId"},
         "Stops tracking a keyword in every market. Destructive.",
         {{"keywordId", id(Row::keyword, "Keyword id")}}},
        {"term_set",
         false,
         writes,
         refusesMissing,
         {"keywordId", "storefront", "text"},
         "Sets the phrase one market uses for a keyword. Empty text removes the override; \"-\" stops "
         "tracking it "
         "there.",
         {{"keywordId", id(Row::keyword, "Keyword id")},
          {"storefront", s(fromList, "Market")},
          {"text", s(anyText, "Phrase")}}},
        {"check_run",
         false,
         starts,
         refusesMissing,
         {"appId"},
         "Searches every keyword in each market for rank, demand and difficulty (true App Store order), or "
         "Google "
         "Play ranks with store=play. Paced for Apple's and Google's limits; resumable.",
         {{"appId", appId},
          {"storefronts", list(fromList, "Only these markets")},
          {"force", b("Ignore today's cache")},
          {"store", S::e("Store", {"ios", "play"})}}},
        {"check_resume",
         false,
         starts,
         refusesMissing,
         {"appId"},
         "Continues a stopped or interrupted check run from its next unchecked cell (cells saved since the "
         "run "
         "began are skipped). Without jobId, the app's last resumable run.",
         {{"appId", appId},
          {"jobId", id(Row::job, "Run to resume")},
          {"store", S::e("Store", {"ios", "play"})}}},
    };
}

// The tools after those: Apple Ads, audits, accounts, settings, analytics and imports.
std::vector<Entry> moreTools() {
    using S = MCPServer;
    // The same schema as in coreTools, made again because that one is local to its function. A
    // change of wording belongs in both.
    const json appId = id(Row::app, "App id");
    // Shared by the tools that let the caller choose the AI for one call: `audit_english`,
    // `audit_more`, `audit_localize` and `agent_ask`. None of them requires it, so their handlers
    // must work without it.
    const json ai = o("{provider, model}");
    // One shape for the listing texts of `audit_option_add`, `audit_option_update`, `audit_choose`
    // and `audit_locale_set`, all of which require it. A key added to these words is promised by
    // all four tools at once.
    const json fields = o("{name, subtitle, keywords}");
    // Free text, and not required by any tool that takes it, so an empty wish need not be turned
    // away as a missing phrase would be.
    const json request = s(anyText, "What you want");
    return {
        {"appleads_connect",
         false,
         writes,
         refusesMissing,
         {},
         platform::localWords("Saves an Apple Ads API account for the read-only popularity pull (key into "
                              "the Keychain). Pass `file` "
                              "(a JSON file with client_id, team_id, key_id, ad_account_id and private_key, "
                              "the path of the key) or "
                              "the four ids plus keyFile."),
         {{"file", s(anyText, "Path to a JSON file with the account ids")},
          {"clientId", s(visible, "Client id")},
          {"teamId", s(visible, "Team id")},
          {"keyId", s(visible, "Key id")},
          {"adAccountId", s(visible, "Ad account id")},
          {"keyFile", s(anyText, "Path to the private key .pem")}}},
        {"appleads_pull",
         false,
         writes,
         refusesMissing,
         {},
         "Reads Apple's weekly search popularity charts (top 500 per country \u00d7 genre) into the database "
         "as a "
         "background job. Read-only insight queries: nothing can spend. Defaults to every tracked app's "
         "markets and "
         "genres, newest complete week.",
         {{"countries", list(fromList, "Storefront codes")},
          {"genres", list(fromList, "Apple Ads genres, e.g. HEALTH_FITNESS")},
          {"weeks", S::i("Weeks back from the newest", 1, 13)}}},
        {"appleads_popularity",
         false,
         writes,
         refusesMissing,
         {"terms", "storefront"},
         "Apple's search popularity (5-100) for any terms in one storefront, read from the user's own "
         "signed-in "
         "Apple Ads account (one allow-listed read request; nothing can be created or spent). 5 is Apple's "
         "floor: "
         "below what Apple shows, not measured. Uses today's stored readings first. Refuses when not signed "
         "in or "
         "the sign-in expired.",
         {{"terms",
           list(visible, "Terms (any number; sent 100 per request, paced 18 requests per 6 minutes)")},
          {"storefront", s(fromList, "Storefront code, e.g. us")},
          {"force", b("Ask Apple again even when today's reading is stored")}}},
        {"audit_get",
         false,
         reads,
         answersMissing,
         {"appId"},
         "Returns the app's listing audit, or its Markdown export when export is true.",
         {{"appId", appId}, {"export", b("Markdown")}}},
        {"audit_english",
         false,
         starts,
         refusesMissing,
         {"appId"},
         "Audit step 1: proposes three main-listing options in the main locale.",
         {{"appId", appId}, {"locale", s(fromList, "Main locale")}, {"request", request}, {"ai", ai}}},
        {"audit_more",
         false,
         starts,
         refusesMissing,
         {"appId"},
         "Generates additional main-listing options, keeping existing ones.",
         {{"appId", appId}, {"count", S::i("1-5", 1, 5)}, {"request", request}, {"ai", ai}}},
        {"audit_measure",
         false,
         starts,
         refusesMissing,
         {"appId", "phrases"},
         "Searches each phrase in the main listing's store and saves the results.",
         {{"appId", appId}, {"phrases", list(visible, "Phrases")}}},
        {"audit_option_add",
         false,
         writes,
         refusesMissing,
         {"appId", "title", "fields"},
         "Adds your own main-listing option to the audit.",
         {{"appId", appId},
          {"title", s(visible, "Title")},
          {"why", s(anyText, "Why")},
          {"explain", s(anyText, "Explain")},
          {"fields", fields}}},
        {"audit_option_update",
         false,
         writes,
         refusesMissing,
         {"appId", "optionId", "fields"},
         "Edits an existing audit option in place.",
         {{"appId", appId},
          {"optionId", s(anyText, "Option id")},
          {"title", s(visible, "Title")},
          {"why", s(anyText, "Why")},
          {"explain", s(anyText, "Explain")},
          {"fields", fields}}},
        {"audit_option_remove",
         true,
         writes,
         refusesMissing,
         {"appId", "optionId"},
         "Removes one main-listing option from the audit. Destructive.",
         {{"appId", appId}, {"optionId", s(anyText, "Option id")}}},
        {"audit_choose",
         false,
         writes,
         refusesMissing,
         {"appId", "fields"},
         "Sets the final main-listing name, subtitle, and keywords, plus core phrases.",
         {{"appId", appId},
          {"fields", fields},
          {"core", list(visible, "Core phrases")},
          {"optionId", s(visible, "Option id")}}},
        {"audit_localize",
         false,
         starts,
         refusesMissing,
         {"appId"},
         "Audit step 2: writes listings for each App Store locale from tested phrases, keyword fields "
         "allocated per "
         "storefront.",
         {{"appId", appId},
          {"locales", list(fromList, "Only these locales")},
          {"request", request},
          {"ai", ai}}},
        {"audit_locale_set",
         false,
         writes,
         refusesMissing,
         {"appId", "locale", "fields"},
         "Manually edits one locale's proposed fields.",
         {{"appId", appId}, {"locale", s(fromList, "Locale")}, {"fields", fields}}},
        {"audit_locale_pick",
         false,
         starts,
         refusesMissing,
         {"appId", "locale", "keyword", "text"},
         "Swaps a locale's core keyword for another tested phrase; the AI rewrites that locale.",
         {{"appId", appId},
          {"locale", s(fromList, "Locale")},
          {"keyword", s(visible, "Current core phrase")},
          {"text", s(visible, "New phrase")}}},
        {"audit_clear",
         true,
         writes,
         refusesMissing,
         {"appId"},
         "Deletes the app's listing audit. Destructive.",
         {{"appId", appId}}},
        {"next_version",
         false,
         reads,
         answersMissing,
         {"appId"},
         "Shows the editable App Store Connect version and the next version number.",
         {{"appId", appId}}},
        {"audit_publish",
         true,
         writes,
         refusesMissing,
         {"appId"},
         "Writes the audit into App Store Connect as an unsubmitted version. Refused unless the app allows "
         "agent "
         "publishing. Never submits for review. Destructive.",
         {{"appId", appId},
          {"versionString", s(anyText, "Version to create if none is editable")},
          {"dryRun", b("Plan only (default true)")}}},
        {"agent_ask",
         false,
         writes,
         refusesMissing,
         {"appId", "text"},
         "Sends a message to the in-app keyword researcher, which may propose keyword or audit actions.",
         {{"appId", appId},
          {"text", s(anyText, "Message")},
          {"scope", S::e("Scope", {"keywords", "audit"})},
          {"ai", ai}}},
        {"agent_clear",
         true,
         writes,
         refusesMissing,
         {"appId"},
         "Clears the researcher chat for an app. Destructive.",
         {{"appId", appId}}},
        {"asc_connect",
         false,
         writes,
         refusesMissing,
         {"issuerId"},
         platform::localWords(
             "Saves an App Store Connect API key as a developer account (key stored in the Keychain)."),
         {{"issuerId", s(visible, "Issuer id")},
          {"keyId", s(visible, "Key id")},
          {"keyFile", s(anyText, "Path to AuthKey_*.p8")},
          {"privateKey", s(anyText, "PEM text")},
          {"name", s(visible, "Account name")}}},
        {"asc_test",
         false,
         writes,
         refusesMissing,
         {},
         "Checks saved App Store Connect keys with Apple and reports the apps they can see.",
         {{"accountId", n("Account id")}}},
        {"asc_disconnect",
         true,
         writes,
         refusesMissing,
         {},
         "Removes one App Store Connect account, or all if none is given. Destructive.",
         {{"accountId", n("Account id")}}},
        {"settings_save",
         false,
         writes,
         refusesMissing,
         {},
         "Saves app-wide settings for the AI tool, checks, display, and default markets.",
         {{"aiProvider", S::e("Provider", {"claude", "codex", "ollama"})},
          {"aiModel", o("{provider: model}")},
          {"autoCheck", S::e("Default", autoChecks())},
          {"checkSpeed", S::e("Pace", checkSpeeds())},
          {"aiParallel", S::i("1-4", 1, 4)},
          {"details", S::e("Inspector opens on", {"click", "hover"})},
          {"boardMetrics", list(fromList, "rank, demand, difficulty, verdict")},
          {"defaultMarkets", list(fromList, "Market codes")},
          {"pushThreshold", S::i("Demand needed for Push", SettingsWork::pushThresholdLowest,
                                 SettingsWork::pushThresholdHighest)}}},
        {"job_stop",
         false,
         writes,
         answersMissing,
         {"appId", "kind"},
         "Stops a running job for an app.",
         {{"appId", appId},
          {"kind", S::e("Job kind", {"fetch", "brainstorm", "localize", "check", "agent", "audit",
                                     "auditLocalize", "publish"})}}},
        {"coverage_get",
         false,
         reads,
         answersMissing,
         {"appId"},
         "Which listing words each tracked phrase relies on per market, which localizations each market "
         "reads, and "
         "wasted characters.",
         {{"appId", appId}}},
        {"opportunities",
         false,
         reads,
         answersMissing,
         {"appId"},
         "Ranks the best starting points: high demand, low difficulty, few strong incumbents.",
         {{"appId", appId}}},
        {"changes_get",
         false,
         reads,
         answersMissing,
         {"appId"},
         "The listing change log with 21-day verdicts, and per-tactic hit rates.",
         {{"appId", appId}}},
        {"funnel_get",
         false,
         reads,
         answersMissing,
         {"appId"},
         "Impressions \u2192 page views \u2192 downloads per source (search, browse, referrers) from App "
         "Store "
         "Connect analytics.",
         {{"appId", appId},
          {"days", S::i("Window", 1, 3650)},
          {"territory", s(fromList, "Market")},
          {"pull", b("Fetch new reports first (read-only)")}}},
        {"probe_plan",
         false,
         writes,
         refusesMissing,
         {"appId", "locales"},
         "Plans an index probe: one unique word per localization (plus negative controls) to plant in the "
         "next "
         "version's keyword fields.",
         {{"appId", appId}, {"locales", list(fromList, "Localizations to probe")}}},
        {"probe_run",
         false,
         starts,
         refusesMissing,
         {"appId"},
         "Reads which storefronts rank each planted probe word and saves the app's own index map.",
         {{"appId", appId}}},
        {"change_record",
         false,
         writes,
         refusesMissing,
         {"appId", "field", "new"},
         "Records a listing change made outside the app, so it gets a 21-day verdict.",
         {{"appId", appId},
          {"locale", s(fromList, "Locale, e.g. en-US")},
          {"field",
           S::e("Field", {"name", "subtitle", "keywords", "description", "promotionalText", "whatsNew"})},
          {"old", s(visibleOrNone, "Old text")},
          {"new", s(visible, "New text")},
          {"date", s(anyText, "YYYY-MM-DD (default today)")},
          {"store", S::e("Store", {"ios", "play"})}}},
        {"revenue_get",
         false,
         reads,
         answersMissing,
         {"appId"},
         "Revenue per market from RevenueCat (read-only), used to weight opportunities. pull=true fetches a "
         "fresh "
         "reading first.",
         {{"appId", appId},
          {"pull", b("Fetch from RevenueCat first")},
          {"projectId", s(visibleOrNone, "Set the RevenueCat project id")},
          {"secretKey",
           s(visibleOrNone, platform::localWords("Set the v2 secret key (stored in the Keychain)"))}}},
        {"import_appleads",
         false,
         writes,
         refusesMissing,
         {"file"},
         "Imports Apple Ads search popularity rows from a JSON Lines file (one row per term and country): "
         "Apple's "
         "own 1-100 scale, and the chart floor that caps phrases absent from it.",
         {{"file", s(anyText, "Path to the JSON Lines file")},
          {"countries", list(fromList, "Only these storefronts")}}},
        {"import_aso",
         false,
         writes,
         refusesMissing,
         {"folder", "app"},
         "Imports keyword, rank and listing-change history from a folder of JSON files: keywords/<app>.json, "
         "state/ranks.jsonl, state/changelog*.jsonl, Apple Ads popularity.",
         {{"folder", s(anyText, "Path to the folder that holds keywords/")},
          {"app", s(anyText, "App file name in keywords/, without .json")}}},
    };
}

// Gathers the handlers of every tool group into one table keyed by tool name. The order of these
// calls does not decide the order of `tools/list`, which follows the entries. A new group needs
// its add call here, or registerAll throws at the first entry whose handler is absent.
MCPHandlers::Table handlers(const MCPServer::FacadeSource& facade) {
    MCPHandlers::Table table;
    // The one group that is given no facade, so its handlers have to answer without the stored
    // data.
    MCPHandlers::addMarkets(table);
    MCPHandlers::addStatus(table, facade);
    MCPHandlers::addBoard(table, facade);
    MCPHandlers::addSearch(table, facade);
    MCPHandlers::addApps(table, facade);
    MCPHandlers::addFolders(table, facade);
    MCPHandlers::addSessions(table, facade);
    MCPHandlers::addKeywords(table, facade);
    MCPHandlers::addChecks(table, facade);
    MCPHandlers::addSearchAds(table, facade);
    MCPHandlers::addAccounts(table, facade);
    MCPHandlers::addAnalysis(table, facade);
    MCPHandlers::addAudit(table, facade);
    MCPHandlers::addEvidence(table, facade);
    return table;
}

// A call that names a row that is not there (never added, or removed by
// another window, agent or process) is refused in one sentence before its
// handler reads, writes or starts anything. The facade's writes check again
// inside their own transactions; this makes the reads say so too, but for
// those whose answer is what they find.
void refuseMissingRows(Wrenlow& w, const Props& properties, const std::string& unchanged,
                       const MCPServer::Args& args) {
    // Goes through the tool's declared arguments, not the ones sent, so an unknown extra argument
    // is passed over. The map gives them by name: for `check_resume` with appId 3 and jobId 40,
    // app 3 is looked up first, then job 40, and `store` is skipped as it has no row kind. If just
    // job 40 is gone, the refusal speaks of it and ends "Nothing was started." Whether the job
    // belongs to that app is not asked here.
    for (const auto& entry : properties) {
        // Empty for an argument that names no row, which is the case for most texts, flags and
        // lists.
        const auto kind = MCPServer::rowKind(entry.second);
        const auto given = args.find(entry.first);
        // An absent argument is no fault here, since it may be optional. Text is let through along
        // with numbers because `to` of `app_move` is declared as a string. Null, flags, lists and
        // objects cannot be an id and are left for the handler to judge. The test against end()
        // must come before `given` is read.
        if (!kind || given == args.end() || !(given->is_number() || given->is_string())) continue;
        std::int64_t id = 0;
        try {
            // Despite its name, this reads the id from whichever argument the second parameter
            // names, so it serves keyword, folder and job ids as well.
            id = MCPServer::appId(args, entry.first);
        } catch (const RefusalError&) {
            // Not an id ("none" for no folder): the handler reads it as its own.
            continue;
        }
        // There is no default case, so a compiler that warns about unhandled enum values can point
        // here when RowKind grows. Until a new kind has its case, its ids pass on to the handler
        // without a lookup.
        switch (*kind) {
            case MCPServer::RowKind::app:
                // Each lookup just asks whether the row exists, and what it finds is dropped. The
                // handler reads the row again, and it may have gone in between, so passing this
                // check is no promise to the handler.
                if (!w.keywords().app(id)) throw MissingRowError("app", id, unchanged);
                break;
            case MCPServer::RowKind::keyword:
                if (!w.keywords().keyword(id)) throw MissingRowError("keyword", id, unchanged);
                break;
            case MCPServer::RowKind::folder:
                if (!w.keywords().hasFolder(id)) throw MissingRowError("folder", id, unchanged);
                break;
            case MCPServer::RowKind::job:
                // Jobs are kept by the background side of the facade, while apps, keywords and
                // folders are all asked of keywords().
                if (!w.background().job(id)) throw MissingRowError("job", id, unchanged);
                break;
        }
    }
}

}  // namespace

// Registers every tool by pairing its entry with its handler and wrapping that handler in the
// steps all tools share: the row lookup, the work, then the settings notice. Adding a tool takes
// an entry in coreTools or moreTools and a handler under the same name. A handler without an entry
// is never registered and causes no error, because the loop follows the entries.
void MCPServer::registerAll(const FacadeSource& facade) {
    // Local to this function, so whatever the tools need later must be copied out of it before it
    // goes.
    MCPHandlers::Table table = handlers(facade);
    auto entries = coreTools();
    // Appending keeps the core tools first in the list agents get. The entries are moved because
    // the temporary vector is dropped after the loop.
    for (auto& more : moreTools()) entries.push_back(std::move(more));
    for (auto& entry : entries) {
        // Checked while the server is being set up, so a misspelt name stops the start and does
        // not wait for the first call of that tool.
        auto h = table.find(entry.name);
        // A catalogue entry without its handler is a fault of this program,
        // found by any server built in the tests.
        if (h == table.end()) throw std::logic_error("The tool " + entry.name + " has no handler");
        // Defaults that stood in for damaged stored settings are said once,
        // beside the first answer that stood on them.
        const bool answersWhatItFinds = entry.missing == Missing::answered;
        // Everything is captured by value, since the table and the entries end with registerAll
        // while the handler is kept by the server. The properties have to be copied and not moved
        // here: the server is given the same map in the add call below, and both need it whole.
        Handler handler = [inner = h->second, facade, answersWhatItFinds, properties = entry.properties,
                           unchanged = std::string(entry.does.unchanged)](const Args& args) {
            // Must come before the handler, so that a refused call has done none of its work. The
            // facade is asked for afresh at each call and not held from the time of registering.
            // For tools that answer what they find, it is not even asked for here.
            if (!answersWhatItFinds) refuseMissingRows(facade(), properties, unchanged, args);
            // An error from the handler leaves at this point, as does a refusal one line earlier.
            // Neither reaches the notice below, which is then not taken and stays for a later call
            // that does give an answer.
            Answer answer = inner(args);
            // By now the tool's work is done, perhaps with rows written or a job started. An error
            // from fetching the notice must not turn that into a failed call, so it is dropped and
            // the answer goes out without a notice.
            try {
                // Asked for after the handler has run, so that a notice raised by settings the
                // handler itself read can go out with this same answer.
                answer.notice = facade().setup().takeSettingsNotice();
            } catch (...) {
                // The facade that answered cannot fail here; nothing to add.
            }
            return answer;
        };
        // The moves are allowed because the entry is not used again after this call. Keep this
        // below the making of the handler: if the properties were moved out first, the handler
        // could be left with an empty map and would refuse no missing row.
        add({entry.name, entry.description, std::move(entry.properties), std::move(entry.required),
             entry.destructive, std::move(handler), entry.does.readOnly, answersWhatItFinds});
    }
}

}  // namespace stillbrook
