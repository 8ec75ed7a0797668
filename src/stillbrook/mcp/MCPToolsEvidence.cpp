// funnel_get, probe_plan, probe_run, change_record and the imports: the
// evidence an agent feeds in or reads back. Files and folders the agent
// names pass the rules of agent-named paths before anything reads them.
#include <algorithm>
#include <cctype>

#include "stillbrook/facade/KnownCodes.h"
#include "stillbrook/facade/Wrenlow.h"
#include "stillbrook/facade/audits/AuditRecords.h"
#include "stillbrook/facade/audits/AuditWork.h"
#include "stillbrook/facade/background/BackgroundWork.h"
#include "stillbrook/facade/publishing/PublishRecords.h"
#include "stillbrook/facade/publishing/PublishWork.h"
#include "stillbrook/facade/reports/ReportWork.h"
#include "stillbrook/imports/Importers.h"
#include "stillbrook/imports/SafeFile.h"
#include "stillbrook/markets/Markets.h"
#include "stillbrook/markets/ProbeReading.h"
#include "stillbrook/mcp/MCPFiles.h"
#include "stillbrook/mcp/MCPHandlers.h"
#include "stillbrook/model/Clock.h"
#include "stillbrook/model/JSON.h"
#include "stillbrook/model/TextTools.h"
#include "stillbrook/scoring/Tactics.h"

namespace stillbrook {

using MCPHandlers::Args;
using nlohmann::json;

namespace {

// The funnel window when none is given, in days.
constexpr std::int64_t defaultFunnelDays = 28;
// The most report instances one funnel pull reads.
constexpr int funnelMaxInstances = 60;

const char* const funnelNote =
    "View rate counts only page views that followed an impression; web and app referrers have none.";
// Names probe_run as the agent's next step, so this text has to follow if that key in addEvidence
// is ever renamed.
const char* const probeNote =
    "Add each word to that localization's keyword field in the next version, publish it, then call probe_run "
    "once "
    "it is live.";

// Runs in a fixed order: the territory is vetted, the optional pull runs, and only then are the
// freshness and the sums read. Without a pull the answer rests on what the facade already holds.
json funnelGet(Wrenlow& w, const Args& args) {
    const std::int64_t appId = MCPServer::appId(args, "appId");
    const auto territory = MCPHandlers::text(args, "territory");
    // Refused before a pull, which would read the reports for nothing.
    if (territory) KnownCodes::requireStorefront(*territory, "The territory");
    // Stays JSON null when no pull was asked for, so an agent can tell "not pulled" from a pull
    // that reported something.
    json pulled = nullptr;
    if (MCPHandlers::flag(args, "pull").value_or(false))
        pulled = w.publishing().pullFunnel(appId, std::nullopt, funnelMaxInstances).text();
    // Must come after the pull: read earlier, dataThrough could describe the state before it while
    // the sums below describe the state after it.
    const auto freshness = w.publishing().funnelFreshness(appId);
    // Within its declared range (a day to ten years), checked before the
    // handler runs; the day arithmetic stays far from overflow.
    const int days = int(MCPHandlers::wholeNumber(args, "days").value_or(defaultFunnelDays));
    json sources = json::array();
    // The same days and territory apply to each source. A missing territory is passed on as none,
    // not as empty text.
    for (const auto& s : w.publishing().funnelSummary(appId, days, territory))
        sources.push_back({{"source", s.source},
                           {"impressions", s.impressions},
                           {"pageViews", s.pageViews},
                           {"downloads", s.downloads},
                           {"viewRate", nz(s.viewRate())},
                           {"conversion", nz(s.conversion())}});
    return {{"pulled", std::move(pulled)},
            {"dataThrough", nz(freshness.first)},
            {"sources", std::move(sources)},
            {"note", funnelNote}};
}

json probePlan(Wrenlow& w, const Args& args) {
    const std::int64_t appId = MCPServer::appId(args, "appId");
    // Missing locales become an empty list, so planProbe gets a list either way and decides itself
    // what an empty one means.
    const auto plan =
        w.audits().planProbe(appId, MCPHandlers::texts(args, "locales").value_or(std::vector<std::string>{}));
    return {{"words", plan.words}, {"controls", plan.controls}, {"note", probeNote}};
}

// Answers with the job id alone; the readings are not in this reply, and their tally becomes the
// text that the job's function returns. That function holds the facade by reference, so the facade
// has to outlive the job, while appId is copied because this call's own variables are gone by
// then.
json probeRun(Wrenlow& w, const Args& args) {
    const std::int64_t appId = MCPServer::appId(args, "appId");
    // Kind "check" so stopping an app's checks stops it too; without run
    // parameters it is no rank-check run and holds none up.
    return {
        {"jobId", w.background().startJob(
                      appId, "check", 0, std::string("Reading the probe"), std::nullopt,
                      [&w, appId](std::int64_t jobId, std::stop_token stop) -> std::optional<std::string> {
                          // The stop token is handed down to runProbe, since nothing in this
                          // function looks at it; dropping it would leave a stopped job reading
                          // on.
                          const auto readings = w.audits().runProbe(appId, jobId, stop);
                          // Counts the readings whose reads flag is set against all of them: with
                          // 12 readings, 3 of them set, the text begins "Probe read: 3 of" and
                          // goes on with the count of 12. No readings at all gives 0 of 0, not an
                          // error.
                          const auto ranked = std::count_if(readings.begin(), readings.end(),
                                                            [](const ProbeReading& r) { return r.reads; });
                          return "Probe read: " + std::to_string(ranked) + " of " +
                                 counted(std::int64_t(readings.size()), "cell") + " ranked";
                      })}};
}

// Fills in today, "ios" and "keywords" for a missing date, store and field. The locale and the old
// and new texts have no default: a missing one reaches logChange as none, which keeps it apart
// from a text that was given. The entry is logged as coming from "user".
json changeRecord(Wrenlow& w, const Args& args) {
    const std::int64_t appId = MCPServer::appId(args, "appId");
    const std::string date = MCPHandlers::text(args, "date").value_or(Clock::today());
    const std::string store = MCPHandlers::text(args, "store").value_or("ios");
    const auto locale = MCPHandlers::text(args, "locale");
    const std::string field = MCPHandlers::text(args, "field").value_or("keywords");
    const auto old = MCPHandlers::text(args, "old");
    const auto newText = MCPHandlers::text(args, "new");
    // The query layer names the change's tactic from the field and old text.
    const std::int64_t id = w.audits().logChange(appId, date, store, locale, field, old, newText, "user");
    return {{"changeId", id}};
}

// Lines is a function that feeds each line to a visitor, so the file can be filtered on its way to
// the importer without a second copy. With no countries the importer gets the file's lines as they
// are; otherwise it gets them through the filter below.
json importAppleAds(Wrenlow& w, const Args& args) {
    const std::string file = MCPHandlers::text(args, "file").value_or("");
    MCPFiles::check("file", file);
    const auto given = MCPHandlers::texts(args, "countries").value_or(std::vector<std::string>{});
    Importers::Lines lines = Importers::linesOfFile(TextTools::trimAsciiWhitespace(file), SafeFile::maxBytes,
                                                    MCPFiles::opened("file"));
    if (given.empty()) return {{"summary", w.reports().importAppleAdsPopularity(lines).text()}};

    // Normalized just as ofCountries normalizes each row's country, so both sides compare in one
    // form; a country given twice counts once.
    std::set<std::string> codes;
    for (const auto& code : given) codes.insert(Markets::normalize(code));
    std::int64_t kept = 0;
    // Nothing is read here: the filter runs when the importer calls it. It refers to lines, codes
    // and kept by reference, so it must not be used after this function returns.
    const Importers::Lines chosen = [&](const std::function<void(std::string_view)>& visit) {
        lines([&](std::string_view line) {
            if (!MCPHandlers::ofCountries(line, codes)) return;
            ++kept;
            visit(line);
        });
    };
    const auto summary = w.reports().importAppleAdsPopularity(chosen);
    // Can only be tested after the import, because kept is counted while the importer walks the
    // lines. The message is built from the countries as given, in their order: "de" and "fr" are
    // named as "DE, FR".
    if (kept == 0) {
        std::string named;
        for (const auto& code : given) named += (named.empty() ? "" : ", ") + TextTools::asciiUpper(code);
        return {{"summary", "No rows for " + named + " in that file; nothing imported."}};
    }
    return {{"summary", summary.text()}};
}

// The admit function returns nothing, so it can refuse a path only through an exception thrown by
// the check; the importer must call it before it opens that path.
json importASO(Wrenlow& w, const Args& args) {
    const std::string folder = MCPFiles::folder("folder", MCPHandlers::text(args, "folder").value_or(""));
    // Every file and folder inside is held to the folder's own rule once its
    // links are resolved: a link in the folder could lead anywhere.
    const auto admit = [](const std::string& path) { MCPFiles::check("folder", path); };
    return {{"summary",
             w.reports().importASO(folder, MCPHandlers::text(args, "app").value_or(""), admit).text()}};
}

// Takes the whole file as one text, capped at SafeFile::maxBytes, and falls back to the "us"
// storefront. The day handed over is the current one, and preview is false unless asked for, so a
// plain call is a real import.
json importAstro(Wrenlow& w, const Args& args) {
    const std::string text =
        MCPFiles::readText("file", MCPHandlers::text(args, "file").value_or(""), SafeFile::maxBytes);
    const std::string storefront = MCPHandlers::text(args, "storefront").value_or("us");
    const auto appId = MCPHandlers::wholeNumber(args, "appId");
    const bool preview = MCPHandlers::flag(args, "preview").value_or(false);
    const auto summary = w.reports().importAstro(text, storefront, Clock::day(Clock::now()), appId, preview);
    // Notes may quote the file's phrases: each is cut short.
    json notes = json::array();
    for (const auto& note : summary.notes) notes.push_back(MCPFiles::echo(note));
    return {{"summary", summary.text()},
            {"rows", summary.rows},
            {"readings", summary.instruments},
            {"skipped", summary.skipped},
            {"notes", std::move(notes)}};
}

}  // namespace

// Tells whether one line is a JSON object whose country is among the codes. A line that does not
// parse, is no object, or has a missing or non-text country gives false, so a filtered import
// passes over it silently and does not count it as kept.
bool MCPHandlers::ofCountries(std::string_view line, const std::set<std::string>& codes) {
    auto row = JSON::parseOutside(line);
    if (!row || !row->is_object()) return false;
    auto country = row->find("country");
    return country != row->end() && country->is_string() &&
           codes.contains(Markets::normalize(country->get<std::string>()));
}

// Each handler keeps its own copy of the facade source and calls it anew on every tool call, so
// registering the tools does not itself ask for a facade.
void MCPHandlers::addEvidence(Table& table, const FacadeSource& facade) {
    table["funnel_get"] = [facade](const Args& a) { return funnelGet(facade(), a); };
    table["probe_plan"] = [facade](const Args& a) { return probePlan(facade(), a); };
    table["probe_run"] = [facade](const Args& a) { return probeRun(facade(), a); };
    table["change_record"] = [facade](const Args& a) { return changeRecord(facade(), a); };
    table["import_appleads"] = [facade](const Args& a) { return importAppleAds(facade(), a); };
    table["import_aso"] = [facade](const Args& a) { return importASO(facade(), a); };
    table["import_astro"] = [facade](const Args& a) { return importAstro(facade(), a); };
}

}  // namespace stillbrook
