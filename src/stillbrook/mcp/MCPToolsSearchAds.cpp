// appleads_connect, appleads_pull, appleads_popularity and revenue_get: the
// Search Ads API account and its chart-pull job, popularity read through the
// user's web sign-in, and revenue per market from RevenueCat. The work is the
// facade's; these read the arguments and shape the replies.
#include <algorithm>

#include "stillbrook/facade/Wrenlow.h"
#include "stillbrook/facade/ads/AdsWork.h"
#include "stillbrook/facade/keywords/KeywordWork.h"
#include "stillbrook/markets/Markets.h"
#include "stillbrook/mcp/MCPFiles.h"
#include "stillbrook/mcp/MCPHandlers.h"
#include "stillbrook/model/Error.h"
#include "stillbrook/model/TextTools.h"
#include "stillbrook/model/TrackedApp.h"
#include "stillbrook/searchads/AppleAdsAccount.h"
#include "stillbrook/searchads/AppleAdsWeb.h"
#include "stillbrook/searchads/Revenue.h"
#include "stillbrook/store/HTTP.h"

namespace stillbrook {

using nlohmann::json;

namespace {

// The request time-out of the RevenueCat read.
constexpr double revenueTimeout = 45;

// The most terms one popularity call reads.
constexpr std::size_t maxPopularityTerms = 2000;

json appleAdsConnect(Wrenlow& w, const MCPHandlers::Args& args) {
    if (auto file = MCPHandlers::text(args, "file")) {
        // The account file and the key file it names are held to the rules of
        // agent-named files, each by name before it is opened and as opened.
        const auto admitFile = [](const std::string& path) { MCPFiles::check("file", path); };
        const auto admitKey = [](const std::string& path) {
            MCPFiles::check("private_key", path, MCPFiles::keyExtensions);
        };
        return {{"ok", true},
                {"adAccountId", w.ads().importAppleAdsConfig(*file, admitFile, admitKey).adAccountId}};
    }
    // The key file first: a call without one fails on it before any id.
    const std::string pem = MCPFiles::readText("keyFile", MCPHandlers::text(args, "keyFile").value_or(""),
                                               MCPFiles::keyExtensions, AppleAdsAccount::keyMaxBytes);
    AppleAdsCredentials credentials{
        MCPHandlers::text(args, "clientId").value_or(""), MCPHandlers::text(args, "teamId").value_or(""),
        MCPHandlers::text(args, "keyId").value_or(""), MCPHandlers::text(args, "adAccountId").value_or("")};
    w.ads().saveAppleAds(credentials, pem);
    return {{"ok", true}, {"adAccountId", credentials.adAccountId}};
}

json appleAdsPull(Wrenlow& w, const MCPHandlers::Args& args) {
    const auto weeks = MCPHandlers::wholeNumber(args, "weeks").value_or(1);
    const int bounded = int(std::clamp<std::int64_t>(weeks, -1000000, 1000000));
    return {{"jobId", w.ads().startAppleAdsPull(MCPHandlers::texts(args, "countries"),
                                                MCPHandlers::texts(args, "genres"), bounded)}};
}

json popularityRow(const std::string& term, const AdsWork::AccountRead& read, const std::string& storefront) {
    auto found = read.values.find(storefront + "|" + term);
    if (found == read.values.end())
        return {{"term", term}, {"popularity", nullptr}, {"note", "Apple returned no value"}};
    json row = {{"term", term}, {"popularity", found->second}};
    if (found->second < 6) row["note"] = "Apple's floor: below 5, not measured";
    return row;
}

json appleAdsPopularity(Wrenlow& w, const MCPHandlers::Args& args) {
    const std::string storefront = Markets::normalize(MCPHandlers::text(args, "storefront").value_or(""));
    const auto given = MCPHandlers::texts(args, "terms").value_or(std::vector<std::string>{});
    // A term longer than a search takes is named, not dropped: dropped, the
    // call would answer that no term was passed.
    for (const auto& term : given) {
        if (AppleAdsWeb::cleanTerms({term}).empty() && !TextTools::trimAsciiWhitespace(term).empty())
            MCPHandlers::searchablePhrase(TextTools::trimAsciiWhitespace(TextTools::norm(term)));
    }
    const auto terms = AppleAdsWeb::cleanTerms(given);
    if (terms.empty()) throw RefusalError("Pass at least one term");
    if (terms.size() > maxPopularityTerms) throw RefusalError("At most 2,000 terms per call");
    const auto read = w.ads().readAccountPopularity(
        {{storefront, terms}}, MCPHandlers::flag(args, "force").value_or(false), std::nullopt);
    json rows = json::array();
    for (const auto& term : terms) rows.push_back(popularityRow(term, read, storefront));
    return {{"storefront", storefront},
            {"instrument", "Apple Ads (account)"},
            {"rows", std::move(rows)},
            {"calls", read.calls},
            {"fromToday", read.cached}};
}

json revenueGet(Wrenlow& w, const MCPHandlers::Args& args) {
    const std::int64_t appId = MCPServer::appId(args, "appId");
    if (args.contains("projectId") || args.contains("secretKey")) {
        auto projectId = MCPHandlers::text(args, "projectId");
        if (!projectId)
            if (auto app = w.keywords().app(appId)) projectId = app->revenueCatKey;
        // A key is stored under its project: without one it would be dropped
        // while the agent believes it kept.
        const auto secret = MCPHandlers::text(args, "secretKey");
        if (secret && !secret->empty() && TextTools::trimAsciiWhitespace(projectId.value_or("")).empty())
            throw RefusalError(
                "secretKey needs the app's RevenueCat project id: pass projectId too. Nothing was changed.");
        w.ads().setRevenueCat(appId, projectId, secret);
    }
    if (MCPHandlers::flag(args, "pull").value_or(false)) {
        URLSessionTransport transport(revenueTimeout);
        w.ads().pullRevenue(appId, transport);
    }
    return {{"shares", w.ads().revenueShare(appId)},
            {"note", "Share of the app's RevenueCat revenue per storefront over the chart window."}};
}

}  // namespace

void MCPHandlers::addSearchAds(Table& table, const FacadeSource& facade) {
    table["appleads_connect"] = [facade](const Args& a) { return appleAdsConnect(facade(), a); };
    table["appleads_pull"] = [facade](const Args& a) { return appleAdsPull(facade(), a); };
    table["appleads_popularity"] = [facade](const Args& a) { return appleAdsPopularity(facade(), a); };
    table["revenue_get"] = [facade](const Args& a) { return revenueGet(facade(), a); };
}

}  // namespace stillbrook
