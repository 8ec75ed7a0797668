// The settings' model's AI actions behind the provider chooser. The
// detection, the test call and the keyring run on workers; every change of
// the shared AIState and of the model happens back on the GUI thread.
#include <map>
#include <variant>

#include <QTimer>

#include "quillmere/model/AIState.h"
#include "quillmere/model/Background.h"
#include "quillmere/model/Feedback.h"
#include "quillmere/model/Handover.h"
#include "quillmere/model/SelectionState.h"
#include "quillmere/model/SettingsModel.h"
#include "stillbrook/ai/AIRunner.h"
#include "stillbrook/facade/Wrenlow.h"
#include "stillbrook/facade/setup/SettingsWork.h"
#include "stillbrook/log/Log.h"
#include "stillbrook/model/PlainError.h"
#include "stillbrook/platform/Words.h"
#include "stillbrook/store/HTTP.h"
#include "stillbrook/telemetry/Telemetry.h"
#include "stillbrook/telemetry/TelemetryEvent.h"

namespace quillmere {

namespace {

// The providers the chooser offers.
const std::vector<std::string> chooserProviders{"claude", "codex", "ollama"};

}  // namespace

void SettingsModel::setAIStatus(std::vector<stillbrook::AIProviderStatus> statuses) {
    if (aiStatus_ == statuses) return;
    aiStatus_ = std::move(statuses);
    Q_EMIT aiStatusChanged();
}

void SettingsModel::refreshAI(bool force) {
    if (work_.snapshotMode()) return;
    AIState& ui = AIState::shared();
    ui.checking = true;
    ui.announce();
    struct Found {
        std::vector<stillbrook::AIProviderStatus> statuses;
        std::map<std::string, bool> keys;
    };
    // Only a provider in own-key mode shows whether its key is stored; the
    // keyring is not asked about the others.
    std::vector<std::string> keyed;
    for (const auto& provider : chooserProviders)
        if (shownSettings_.usesAPIKey(provider)) keyed.push_back(provider);
    work_.readQuietly(
        [force, keyed](stillbrook::Wrenlow& core) {
            Found found;
            // The policy is not read here: the policy refresh publishes the
            // kept one and then the maker's, and a copy read before a
            // detection of some seconds would come back over the newer one.
            found.statuses = core.ai().detect(force);
            for (const auto& provider : keyed) found.keys[provider] = core.setup().hasAIKey(provider);
            return found;
        },
        [this](Found& found) {
            if (found.statuses != aiStatus_) {
                aiStatus_ = std::move(found.statuses);
                Q_EMIT aiStatusChanged();
            }
            AIState& ui = AIState::shared();
            for (const auto& [provider, stored] : found.keys) ui.keyStored[provider] = stored;
            ui.checking = false;
            ui.announce();
        });
}

void SettingsModel::refreshAIPolicy() {
    if (work_.snapshotMode()) return;
    auto publish = [](const stillbrook::AIPolicy& policy) {
        AIState& ui = AIState::shared();
        if (policy == ui.policy) return;
        ui.policy = policy;
        ui.announce();
    };
    // The kept policy first, then the maker's answer, in that order.
    work_.readQuietly(
        [](stillbrook::Wrenlow& core) -> std::optional<stillbrook::AIPolicy> {
            try {
                return core.setup().aiPolicy();
            } catch (...) {
                // The maker's answer below publishes a policy all the same.
                stillbrook::Log::warn("ai: the kept AI policy not read: " +
                                      stillbrook::PlainError::describe(std::current_exception()));
                return std::nullopt;
            }
        },
        [this, publish](std::optional<stillbrook::AIPolicy>& kept) {
            if (kept) publish(*kept);
            work_.readQuietly(
                [](stillbrook::Wrenlow& core) {
                    stillbrook::CurlTransport transport(8);
                    return core.setup().refreshAIPolicy(transport);
                },
                [publish](stillbrook::AIPolicy& policy) { publish(policy); });
        });
}

void SettingsModel::chooseAI(const std::string& provider) {
    // A refused store keeps the stored choice: the choosers draw it again
    // beside the toast of why.
    changeSettings([provider](stillbrook::WrenlowSettings& settings) { settings.aiProvider = provider; });
}

void SettingsModel::setAIKeyMode(const std::string& provider, bool keyMode) {
    changeSettings(
        [provider, keyMode](stillbrook::WrenlowSettings& settings) {
            auto modes = settings.aiKeyMode.value_or(std::map<std::string, bool>{});
            modes[provider] = keyMode;
            settings.aiKeyMode = modes;
        },
        [this, provider, keyMode] {
            AIState::shared().tests.erase(provider);
            AIState::shared().announce();
            // Own-key mode shows whether a key is stored: read it the first time.
            if (!keyMode || AIState::shared().keyStored.count(provider) || work_.snapshotMode()) return;
            work_.readQuietly(
                [provider](stillbrook::Wrenlow& core) { return core.setup().hasAIKey(provider); },
                [provider](bool& stored) {
                    AIState& ui = AIState::shared();
                    ui.keyStored[provider] = stored;
                    ui.announce();
                });
        });
}

void SettingsModel::saveAIKey(const std::string& provider, const std::optional<std::string>& key) {
    work_.inBackground(
        [provider, key](stillbrook::Wrenlow& core) {
            core.setup().saveAIKey(provider, key);
            return core.setup().hasAIKey(provider);
        },
        [this, provider](std::variant<std::exception_ptr, bool>& outcome) {
            if (outcome.index() == 0) {
                feedback_.flash(stillbrook::PlainError::describe(std::get<0>(outcome)));
                return;
            }
            const bool stored = std::get<1>(outcome);
            AIState& ui = AIState::shared();
            ui.keyDrafts[provider] = "";
            ++ui.keyTick;
            ui.tests.erase(provider);
            ui.keyStored[provider] = stored;
            ui.announce();
            feedback_.flash(stillbrook::platform::localWords(stored ? "API key saved in your Keychain"
                                                                    : "API key removed from your Keychain"));
        });
}

void SettingsModel::testAI(const std::string& provider) {
    AIState& ui = AIState::shared();
    if (ui.testing.contains(provider)) return;
    ui.testing.insert(provider);
    ui.tests.erase(provider);
    ui.announce();
    std::optional<std::string> model;
    if (auto it = shownSettings_.aiModels.find(provider);
        it != shownSettings_.aiModels.end() && !it->second.empty())
        model = it->second;
    work_.readQuietly(
        [provider, model](stillbrook::Wrenlow& core) { return core.ai().test(provider, model, 120); },
        [this, provider](stillbrook::AITestResult& result) {
            AIState& ui = AIState::shared();
            ui.tests[provider] = result;
            if (result.ok && selection_.apps().empty())
                stillbrook::Telemetry::send(stillbrook::TelemetryEvent::firstRunStepDone(
                    stillbrook::TelemetryEvent::FirstRunStep::ai));
            ui.testing.erase(provider);
            ui.announce();
        });
}

void SettingsModel::startAI() {
    // Finding the tools starts a login shell and the policy a request, which
    // opens the network library: both start once the event loop runs, so they
    // do not compete with building the window, and where a main window is
    // shown only once its first frame is drawn (windowDrawn), so they do not
    // compete with drawing it either. Until then the tools count as being
    // checked.
    AIState::shared().checking = true;
    QTimer::singleShot(0, this, [this] {
        if (!awaitingWindow_) beginAI();
    });
}

void SettingsModel::awaitWindow() {
    awaitingWindow_ = true;
    // A window that is never drawn holds nothing back for long.
    QTimer::singleShot(2000, this, &SettingsModel::beginAI);
}

void SettingsModel::windowDrawn() {
    if (work_.snapshotMode() || aiStarted_) return;
    // Out of the paint that reports it.
    QTimer::singleShot(0, this, &SettingsModel::beginAI);
}

void SettingsModel::beginAI() {
    if (work_.snapshotMode() || aiStarted_) return;
    aiStarted_ = true;
    refreshAI(false);
    refreshAIPolicy();
}

}  // namespace quillmere
