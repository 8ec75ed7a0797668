// The work of the setup sheets: the store search, adding an app or a
// brainstorm, the app's own fields and its revenue source. Each runs on a
// worker of the pool its sheet hands it to.
#include <utility>

#include "quillmere/model/SheetsModel.h"
#include "stillbrook/facade/Wrenlow.h"
#include "stillbrook/facade/ads/AdsWork.h"
#include "stillbrook/facade/keywords/KeywordWork.h"
#include "stillbrook/searchads/Revenue.h"
#include "stillbrook/secrets/SecretStore.h"
#include "stillbrook/store/HTTP.h"
#include "stillbrook/store/StoreClient.h"

namespace quillmere {

using stillbrook::Wrenlow;

ScreenWork<std::vector<stillbrook::StoreApp>> SheetsModel::storeSearch(const std::string& term,
                                                                       const std::string& country) {
    // The term and country are captured by copy: the returned work runs later on a worker, when
    // the strings the references name may be gone. The other work built here captures its
    // arguments the same way.
    return [term, country](Wrenlow& core) { return core.store().storeSearch(term, country); };
}

ScreenWork<SheetsModel::AddedApp> SheetsModel::addApp(const std::string& input, stillbrook::AppKind kind,
                                                      const std::optional<std::vector<std::string>>& markets,
                                                      const std::string& brief) {
    // A failure of addApp itself leaves the work as an exception, with no id to give. Only a
    // failure of the first run comes back inside AddedApp.
    return [input, kind, markets, brief](Wrenlow& core) {
        AddedApp added;
        added.id = core.keywords().addApp(input, kind, markets, brief, std::nullopt,
                                          kind == stillbrook::AppKind::competitor);
        if (kind == stillbrook::AppKind::mine) {
            try {
                core.keywords().startFirstRun(added.id);
            } catch (...) {
                // The app is already added here, so throwing on would lose its id. The
                // exception_ptr keeps the exception alive beyond this catch; it stays null when
                // the run started or the kind is not mine.
                added.firstRun = std::current_exception();
            }
        }
        return added;
    };
}

ScreenWork<std::int64_t> SheetsModel::createBrainstorm(
    const std::string& brief, const std::optional<std::vector<std::string>>& markets) {
    return [brief, markets](Wrenlow& core) {
        return core.keywords().createSession(brief, markets, std::nullopt);
    };
}

ScreenWork<std::int64_t> SheetsModel::brainstorm(std::int64_t appId, int ideas) {
    return [appId, ideas](Wrenlow& core) { return core.keywords().brainstorm(appId, ideas); };
}

ScreenWork<void> SheetsModel::updateApp(std::int64_t appId, const stillbrook::AppChange& change) {
    return [appId, change](Wrenlow& core) { core.keywords().updateApp(appId, change); };
}

ScreenWork<bool> SheetsModel::revenueKeySaved(const std::string& project) {
    return [project](Wrenlow& core) {
        // An empty project answers false before the secret store is asked. Project "p1" looks up
        // "revenuecat.p1", and only whether a value exists is returned, not the key.
        return !project.empty() && core.secrets().get("revenuecat." + project).has_value();
    };
}

ScreenWork<std::map<std::string, double>> SheetsModel::revenueShare(std::int64_t appId) {
    return [appId](Wrenlow& core) { return core.ads().revenueShare(appId); };
}

// Unlike the functions above, this one and pullRevenue do their work at once, on the calling
// thread, with the core they are given.
void SheetsModel::storeRevenueCat(Wrenlow& core, std::int64_t appId, const std::string& projectId,
                                  const std::string& secret) {
    core.ads().setRevenueCat(appId, projectId,
                             secret.empty() ? std::nullopt : std::optional<std::string>(secret));
}

int SheetsModel::pullRevenue(Wrenlow& core, std::int64_t appId, double seconds) {
    // The transport lives on the stack for this one call, so nothing may keep a reference to it
    // after the return.
    stillbrook::URLSessionTransport transport(seconds);
    return int(core.ads().pullRevenue(appId, transport).markets.size());
}

}  // namespace quillmere
