#pragma once
// The handlers of the tool table, grouped as the files that define them. Each
// group adds its handlers by tool name; every tool of the catalogue has one.
//
// Handlers read their arguments leniently: the checks have already run, and a
// value of another type than the handler expects counts as absent.
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "stillbrook/mcp/MCPServer.h"

namespace stillbrook {
struct Board;
struct Opportunity;
}  // namespace stillbrook

namespace stillbrook::MCPHandlers {

using Table = std::map<std::string, MCPServer::Handler>;
using FacadeSource = MCPServer::FacadeSource;
using Args = MCPServer::Args;

void addMarkets(Table& table);                                // markets_list
void addStatus(Table& table, const FacadeSource& facade);     // status, overview, ai_status, wait
void addBoard(Table& table, const FacadeSource& facade);      // board_get
void addSearch(Table& table, const FacadeSource& facade);     // term_get, store_search
void addApps(Table& table, const FacadeSource& facade);       // app tracking and app settings
void addFolders(Table& table, const FacadeSource& facade);    // app_move and the folder tools
void addSessions(Table& table, const FacadeSource& facade);   // brainstorm sessions
void addKeywords(Table& table, const FacadeSource& facade);   // keywords and local phrases
void addChecks(Table& table, const FacadeSource& facade);     // check_run, check_resume
void addSearchAds(Table& table, const FacadeSource& facade);  // appleads_*, revenue_get
void addAccounts(Table& table, const FacadeSource& facade);   // asc_connect .. job_stop
void addAnalysis(Table& table,
                 const FacadeSource& facade);  // coverage_get, opportunities, changes_get, astro_get
void addAudit(Table& table, const FacadeSource& facade);     // audit_*, next_version, agent_ask, agent_clear
void addEvidence(Table& table, const FacadeSource& facade);  // funnel_get, probes, change_record, imports

// The replies of coverage_get and opportunities, apart from their facade
// calls so the cost of the JSON alone can be measured.
nlohmann::json coverageJSON(const Board& board);
nlohmann::json opportunitiesJSON(const std::vector<Opportunity>& ranked);

// ---- Lenient readers ----------------------------------------------------------

std::optional<std::string> text(const Args& args, const std::string& key);
std::optional<std::vector<std::string>> texts(const Args& args, const std::string& key);
// Refuses, with a sentence that says so, a phrase longer than a store search
// takes: before anything is stored or asked of a store.
void searchablePhrase(const std::string& phrase);
// Market codes as the stores know them ("US", " uk" read as "us", "gb"), in
// the order given, repeats kept; an unknown code is refused.
std::optional<std::vector<std::string>> marketCodes(const Args& args, const std::string& key);
std::optional<bool> flag(const Args& args, const std::string& key);
// A JSON number with a whole value within 64 bits; text does not count.
std::optional<std::int64_t> wholeNumber(const Args& args, const std::string& key);
// A JSON number with a whole value of any size, as the checks take one for a
// range its work clamps to, moved to the nearer end of low..high when it lies
// outside (past 64 bits too); none when there is none, it is no whole number
// or it is text (text does not count, as for `wholeNumber`).
std::optional<std::int64_t> clampedNumber(const Args& args, const std::string& key, std::int64_t low,
                                          std::int64_t high);
// {"ok": true}
nlohmann::json ok();

// Whether a line of an Apple Ads popularity file is a JSON object whose
// "country" names one of `codes` (normalised storefront codes). Never throws.
bool ofCountries(std::string_view line, const std::set<std::string>& codes);

}  // namespace stillbrook::MCPHandlers
