// asc_connect, asc_test, asc_disconnect, settings_save and job_stop: the
// App Store Connect accounts, the app-wide settings and stopping jobs.
#include <algorithm>
#include <limits>
#include <set>

#include "stillbrook/asc/ASCClient.h"
#include "stillbrook/db/WrenlowSettings.h"
#include "stillbrook/facade/Wrenlow.h"
#include "stillbrook/facade/audits/AuditWork.h"
#include "stillbrook/facade/background/BackgroundWork.h"
#include "stillbrook/facade/publishing/PublishWork.h"
#include "stillbrook/facade/setup/SettingsWork.h"
#include "stillbrook/markets/CheckSpeed.h"
#include "stillbrook/markets/Markets.h"
#include "stillbrook/mcp/MCPFiles.h"
#include "stillbrook/mcp/MCPHandlers.h"
#include "stillbrook/model/Error.h"
#include "stillbrook/model/JSON.h"
#include "stillbrook/model/RawEnum.h"

namespace stillbrook {

using nlohmann::json;

namespace {

// The largest key file read: a P-256 key in PEM is a few hundred bytes.
constexpr std::int64_t keyFileMaxBytes = 100000;

// The key id of an App Store Connect key file: "AuthKey_ABC123.p8" -> "ABC123".
std::string keyIdOfPath(const std::string& path) {
    constexpr std::string_view marker = "AuthKey_";
    const auto at = path.find(marker);
    if (at == std::string::npos) return "";
    const auto start = at + marker.size();
    const auto dot = path.find('.', start);
    return path.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
}

json ascConnect(Wrenlow& w, const MCPHandlers::Args& args) {
    const auto keyFile = MCPHandlers::text(args, "keyFile");
    std::string pem = MCPHandlers::text(args, "privateKey").value_or("");
    if (pem.empty() && keyFile)
        pem = MCPFiles::readText("keyFile", *keyFile, MCPFiles::keyExtensions, keyFileMaxBytes);
    std::string keyId = MCPHandlers::text(args, "keyId").value_or("");
    if (keyId.empty() && keyFile) keyId = keyIdOfPath(*keyFile);
    // A key stored under "asc." alone could never be told apart from the
    // next one without an id, nor checked by Apple (the id is in the token).
    if (keyId.empty())
        throw RefusalError("Pass keyId, or a keyFile named AuthKey_<key id>.p8. Nothing was stored.");
    const std::string accountName = MCPHandlers::text(args, "name").value_or("App Store Connect");
    // The facade refuses a connected key id before the key is looked at, and
    // takes the key out of the secret store again when the row fails.
    return {
        {"accountId", w.publishing().connectASC(accountName, MCPHandlers::text(args, "issuerId").value_or(""),
                                                keyId, pem, false)}};
}

json ascTest(Wrenlow& w, const MCPHandlers::Args& args) {
    auto client = w.publishing().ascClient(MCPHandlers::wholeNumber(args, "accountId"), false);
    if (!client) throw RefusalError("No App Store Connect account");
    json names = json::array();
    for (const auto& app : client->apps()) names.push_back(app.name);
    return {{"ok", true}, {"apps", names}};
}

std::optional<std::int64_t> accountIdOf(const MCPHandlers::Args& args) {
    if (!args.contains("accountId")) return std::nullopt;
    try {
        return MCPServer::appId(args, "accountId");
    } catch (const std::exception&) {
        // Not an id the server takes: none, as for a missing one.
        return std::nullopt;
    }
}

json ascDisconnect(Wrenlow& w, const MCPHandlers::Args& args) {
    if (auto id = accountIdOf(args)) {
        w.publishing().disconnectASC(*id);
    } else {
        for (const auto& account : w.publishing().ascAccounts()) w.publishing().disconnectASC(account.id);
    }
    return MCPHandlers::ok();
}

// Sets the fields passed and names, as the record's keys, those it set:
// what the agent chose is stored as chosen, also where the record held a
// value this build does not know.
std::set<std::string> applySettings(WrenlowSettings& s, const MCPHandlers::Args& args) {
    std::set<std::string> chosen;
    if (auto provider = MCPHandlers::text(args, "aiProvider")) {
        s.aiProvider = *provider;
        chosen.insert("aiProvider");
    }
    if (args.contains("aiModel") && args["aiModel"].is_object())
        for (const auto& [provider, model] : args["aiModel"].items())
            if (model.is_string()) {
                s.aiModels[provider] = model.get<std::string>();
                chosen.insert("aiModels");
            }
    if (auto raw = MCPHandlers::text(args, "autoCheck"))
        if (auto value = fromRaw<AutoCheck>(*raw)) {
            s.autoCheck = *value;
            chosen.insert("autoCheck");
        }
    if (auto raw = MCPHandlers::text(args, "checkSpeed"))
        if (auto value = checkSpeedFromRaw(*raw)) {
            s.checkSpeed = *value;
            chosen.insert("checkSpeed");
        }
    if (auto parallel = MCPHandlers::wholeNumber(args, "aiParallel")) {
        s.aiParallel = int(std::clamp<std::int64_t>(*parallel, 1, 4));
        chosen.insert("aiParallel");
    }
    if (auto details = MCPHandlers::text(args, "details")) {
        s.details = *details;
        chosen.insert("details");
    }
    if (auto metrics = MCPHandlers::texts(args, "boardMetrics")) {
        s.boardMetrics = SettingsWork::boardMetrics(*metrics);
        chosen.insert("boardMetrics");
    }
    if (auto markets = MCPHandlers::texts(args, "defaultMarkets")) {
        s.defaultMarkets.clear();
        for (const auto& code : *markets) s.defaultMarkets.push_back(Markets::normalize(code));
        chosen.insert("defaultMarkets");
    }
    if (auto threshold = MCPHandlers::wholeNumber(args, "pushThreshold")) {
        // Within demand's scale by the argument's declared range; the facade
        // refuses any other.
        s.pushThreshold = int(std::clamp<std::int64_t>(*threshold, std::numeric_limits<int>::min(),
                                                       std::numeric_limits<int>::max()));
        chosen.insert("pushThreshold");
    }
    return chosen;
}

json settingsSave(Wrenlow& w, const MCPHandlers::Args& args) {
    // Only the fields passed change, over what is stored at this moment: a
    // change the window or another agent made meanwhile stays. Which fields
    // the arguments set depends on them alone, so a try on a blank record
    // names them before the save.
    WrenlowSettings blank;
    const std::set<std::string> chosen = applySettings(blank, args);
    const WrenlowSettings saved =
        w.setup().updateSettings([&](WrenlowSettings& s) { applySettings(s, args); }, chosen);
    auto reply = JSON::parseOutside(JSON::encode(saved));
    return reply && reply->is_object() ? *reply : json::object();
}

json jobStop(Wrenlow& w, const MCPHandlers::Args& args) {
    const std::int64_t appId = MCPServer::appId(args, "appId");
    return {{"stopped", w.background().stopJobs(appId, MCPHandlers::text(args, "kind"))}};
}

}  // namespace

void MCPHandlers::addAccounts(Table& table, const FacadeSource& facade) {
    table["asc_connect"] = [facade](const Args& a) { return ascConnect(facade(), a); };
    table["asc_test"] = [facade](const Args& a) { return ascTest(facade(), a); };
    table["asc_disconnect"] = [facade](const Args& a) { return ascDisconnect(facade(), a); };
    table["settings_save"] = [facade](const Args& a) { return settingsSave(facade(), a); };
    table["job_stop"] = [facade](const Args& a) { return jobStop(facade(), a); };
}

}  // namespace stillbrook
