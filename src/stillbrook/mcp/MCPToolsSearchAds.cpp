// appleads_connect, appleads_pull and revenue_get: the Search Ads API account
// and its chart-pull job, and revenue per market from RevenueCat. The work is
// the facade's; these read the arguments and shape the replies.
#include <algorithm>

#include "stillbrook/db/Repo.h"
#include "stillbrook/facade/Wrenlow.h"
#include "stillbrook/imports/SafeFile.h"
#include "stillbrook/mcp/MCPHandlers.h"
#include "stillbrook/model/TrackedApp.h"
#include "stillbrook/searchads/AppleAdsAccount.h"
#include "stillbrook/searchads/Revenue.h"
#include "stillbrook/store/HTTP.h"

namespace stillbrook {

using nlohmann::json;

namespace {

// The request time-out of the RevenueCat read.
constexpr double revenueTimeout = 45;

json appleAdsConnect(Wrenlow& w, const MCPHandlers::Args& args) {
    if (auto file = MCPHandlers::text(args, "file"))
        return {{"ok", true}, {"adAccountId", w.importAppleAdsConfig(*file).adAccountId}};
    // The key file first: a call without one fails on it before any id.
    const std::string pem =
        SafeFile::readText(MCPHandlers::text(args, "keyFile").value_or(""), AppleAdsAccount::keyMaxBytes);
    AppleAdsCredentials credentials{MCPHandlers::text(args, "clientId").value_or(""),
                                    MCPHandlers::text(args, "teamId").value_or(""),
                                    MCPHandlers::text(args, "keyId").value_or(""),
                                    MCPHandlers::text(args, "adAccountId").value_or("")};
    w.saveAppleAds(credentials, pem);
    return {{"ok", true}, {"adAccountId", credentials.adAccountId}};
}

json appleAdsPull(Wrenlow& w, const MCPHandlers::Args& args) {
    const auto weeks = MCPHandlers::wholeNumber(args, "weeks").value_or(1);
    const int bounded = int(std::clamp<std::int64_t>(weeks, -1000000, 1000000));
    return {{"jobId", w.startAppleAdsPull(MCPHandlers::texts(args, "countries"), MCPHandlers::texts(args, "genres"),
                                          bounded)}};
}

json revenueGet(Wrenlow& w, const MCPHandlers::Args& args) {
    const std::int64_t appId = MCPServer::appId(args, "appId");
    if (args.contains("projectId") || args.contains("secretKey")) {
        auto projectId = MCPHandlers::text(args, "projectId");
        if (!projectId)
            if (auto app = w.repo().app(appId)) projectId = app->revenueCatKey;
        w.setRevenueCat(appId, projectId, MCPHandlers::text(args, "secretKey"));
    }
    if (MCPHandlers::flag(args, "pull").value_or(false)) {
        URLSessionTransport transport(revenueTimeout);
        w.pullRevenue(appId, transport);
    }
    return {{"shares", w.revenueShare(appId)},
            {"note", "Share of the app's RevenueCat revenue per storefront over the chart window."}};
}

}  // namespace

void MCPHandlers::addSearchAds(Table& table, const FacadeSource& facade) {
    table["appleads_connect"] = [facade](const Args& a) { return appleAdsConnect(facade(), a); };
    table["appleads_pull"] = [facade](const Args& a) { return appleAdsPull(facade(), a); };
    table["revenue_get"] = [facade](const Args& a) { return revenueGet(facade(), a); };
}

}  // namespace stillbrook
