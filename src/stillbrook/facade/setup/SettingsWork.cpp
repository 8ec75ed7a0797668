// The settings record, the board's metrics, the AI policy and keys, and the
// AI route of new work.
#include "stillbrook/facade/setup/SettingsWork.h"
#include <algorithm>
#include <atomic>
#include <cctype>
#include <nlohmann/json.hpp>
#include "stillbrook/ai/AIKeys.h"
#include "stillbrook/ai/AILocator.h"
#include "stillbrook/ai/AIPolicy.h"
#include "stillbrook/ai/AIRunner.h"
#include "stillbrook/ai/AIText.h"
#include "stillbrook/ai/Prompts.h"
#include "stillbrook/db/Database.h"
#include "stillbrook/db/Denylist.h"
#include "stillbrook/db/RowStores.h"
#include "stillbrook/db/WrenlowSettings.h"
#include "stillbrook/facade/KnownCodes.h"
#include "stillbrook/facade/ShownText.h"
#include "stillbrook/log/Log.h"
#include "stillbrook/markets/Markets.h"
#include "stillbrook/model/Error.h"
#include "stillbrook/model/PlainError.h"
#include "stillbrook/model/TextTools.h"
#include "stillbrook/model/TrackedApp.h"
#include "stillbrook/searchads/AppleAdsWebTransport.h"
#include "stillbrook/secrets/SecretStore.h"
#include "stillbrook/store/DayCache.h"
#include "stillbrook/store/Governor.h"
#include "stillbrook/store/HTTP.h"
#include "stillbrook/store/Hosts.h"
#include "stillbrook/store/Parsers.h"
#include "stillbrook/store/SearchTerm.h"
#include "stillbrook/store/SharedPace.h"
#include "stillbrook/store/StoreClient.h"
#include "stillbrook/store/TimeSource.h"

namespace stillbrook {

WrenlowSettings SettingsWork::settings() {
    return settingRows_.settings();
}

WrenlowSettings SettingsWork::settingsOrDefaults() {
    return settingRows_.settingsOrDefaults();
}

std::optional<std::string> SettingsWork::takeSettingsNotice() {
    return settingRows_.takeSettingsNotice();
}

// The range check runs inside the callback, after `change` and before control goes back to the row
// store. A refusal therefore leaves as an exception from the middle of the update, and so does
// anything `change` throws itself.
WrenlowSettings SettingsWork::updateSettings(const std::function<void(WrenlowSettings&)>& change,
                                             const std::set<std::string>& chosen) {
    return settingRows_.updateSettings(
        [&](WrenlowSettings& settings) {
            // Only a threshold that this change moves is checked, so a stored value outside the
            // range doesn't block edits to other settings. With 120 stored, a change that leaves
            // it at 120 passes, 120 to 100 passes, and 120 to 130 is refused.
            const int before = settings.pushThreshold;
            change(settings);
            if (settings.pushThreshold != before && (settings.pushThreshold < pushThresholdLowest ||
                                                     settings.pushThreshold > pushThresholdHighest))
                throw RefusalError("The demand needed for Push must be a whole number from " +
                                   std::to_string(pushThresholdLowest) + " to " +
                                   std::to_string(pushThresholdHighest) + ". Nothing was changed.");
        },
        chosen);
}

const std::vector<std::string>& SettingsWork::boardMetricNames() {
    static const std::vector<std::string> names{"rank", "demand", "difficulty", "verdict"};
    return names;
}

// Names are compared exactly, so "Rank" is refused where "rank" is taken. The result keeps the
// caller's order, not the known one: demand, rank, demand gives demand, rank. An empty list gives
// an empty list.
std::vector<std::string> SettingsWork::boardMetrics(const std::vector<std::string>& names) {
    const auto& known = boardMetricNames();
    std::vector<std::string> out;
    for (const auto& name : names) {
        if (std::find(known.begin(), known.end(), name) == known.end())
            throw RefusalError("The board metric " + KnownCodes::named(name) +
                               " is not one; the metrics are " + TextTools::joined(known, ", ") +
                               ". Nothing was changed.");
        // A name given twice is shown once, and one press of its chip hides it.
        if (std::find(out.begin(), out.end(), name) == out.end()) out.push_back(name);
    }
    return out;
}

AIPolicy SettingsWork::aiPolicy() {
    return AIPolicy::fromStored(settingRows_.kv(AIPolicy::settingsKey));
}

// The policy is given a reader and a writer over the same key that aiPolicy() reads, so text
// stored by a refresh is what the next aiPolicy() call parses. Both lambdas hold `this`, so this
// object must outlive their use.
AIPolicy SettingsWork::refreshAIPolicy(HTTPTransport& transport) {
    return AIPolicy::refresh(
        transport, [this] { return settingRows_.kv(AIPolicy::settingsKey); },
        [this](const std::string& text) { settingRows_.setKV(std::string(AIPolicy::settingsKey), text); });
}

std::string SettingsWork::aiKeyAccount(const std::string& provider) {
    return AIKeys::account(provider);
}

// Keys go to the secret store, not to the settings rows, so changing the settings record doesn't
// touch them.
void SettingsWork::saveAIKey(const std::string& provider, const std::optional<std::string>& key) {
    AIKeys::save(*secrets_, provider, key);
}

bool SettingsWork::hasAIKey(const std::string& provider) {
    return AIKeys::has(*secrets_, provider);
}

// This reads with settings(), not settingsOrDefaults(), so a damaged record throws here instead of
// sending new work to a default provider.
std::pair<std::string, std::optional<std::string>> SettingsWork::aiRoute() {
    auto settings = settingRows_.settings();
    std::optional<std::string> model;
    // Models are kept per provider, so switching provider picks up that provider's own entry.
    // Using find keeps a missing entry as nullopt; operator[] would insert an empty string, and
    // the caller couldn't tell it from a chosen model.
    if (auto it = settings.aiModels.find(settings.aiProvider); it != settings.aiModels.end())
        model = it->second;
    return {settings.aiProvider, model};
}

}  // namespace stillbrook
