/*
 * Finds out whether a command-line AI tool is signed in and by what means, and carries that state
 * to and from JSON. signInState runs the tool's own status command and hands the joined output to
 * parseClaudeAuth or parseCodexLogin, which pick an AISignIn value. AIProviderStatus keeps such a
 * value beside the install details, and ready() decides from both whether the tool can be used. An
 * unknown state does not block an installed tool.
 */
#include "stillbrook/ai/AISignIn.h"
#include "stillbrook/model/JSON.h"

#include <filesystem>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "stillbrook/ai/AIRunner.h"
#include "stillbrook/ai/AIText.h"
#include "stillbrook/model/TextTools.h"
#include "stillbrook/platform/ProcessError.h"
#include "stillbrook/platform/Subprocess.h"

namespace stillbrook {

AIProviderStatus AIProviderStatus::make(std::string provider, bool installed, std::optional<std::string> path,
                                        std::optional<std::string> version, std::vector<std::string> models,
                                        std::optional<std::string> note, std::optional<AISignIn> signIn,
                                        std::optional<std::string> plan) {
    AIProviderStatus status;
    status.provider = std::move(provider);
    status.installed = installed;
    status.path = std::move(path);
    status.version = std::move(version);
    status.models = std::move(models);
    status.note = std::move(note);
    // A state given by the caller is kept as it is. Without one, an installed tool starts as
    // unknown and a missing one as notInstalled.
    status.signIn = signIn.value_or(installed ? AISignIn::unknown : AISignIn::notInstalled);
    status.plan = std::move(plan);
    return status;
}

// Ollama has no sign-in, so being installed is enough. For the others unknown passes as well, so a
// status check that failed does not shut out a tool that may work.
bool AIProviderStatus::ready() const {
    if (provider == "ollama") return installed;
    if (signIn == AISignIn::signedOut || signIn == AISignIn::notInstalled) return false;
    return installed;
}

nlohmann::json AIProviderStatus::toJson() const {
    nlohmann::json json = {{"provider", provider},
                           {"installed", installed},
                           {"models", models},
                           {"signIn", std::string(toRaw(signIn))}};
    // Unset fields are left out, not written as null; fromJson reads both forms as unset.
    if (path) json["path"] = *path;
    if (version) json["version"] = *version;
    if (note) json["note"] = *note;
    if (plan) json["plan"] = *plan;
    return json;
}

// All or nothing: a missing required field, a wrong type or an unknown signIn name refuses the
// whole object. Extra keys are ignored.
std::optional<AIProviderStatus> AIProviderStatus::fromJson(const nlohmann::json& json) {
    if (!json.is_object()) return std::nullopt;
    // Two layers of optional tell two cases apart: the outer one is empty for a wrong type, the
    // inner one for a missing or null field. "path": 5 refuses the object, while "path": null just
    // gives no path.
    auto text = [&](const char* key) -> std::optional<std::optional<std::string>> {
        auto it = json.find(key);
        if (it == json.end() || it->is_null()) return std::optional<std::string>();
        if (!it->is_string()) return std::nullopt;
        return std::optional<std::string>(it->get<std::string>());
    };
    auto provider = json.find("provider");
    auto installed = json.find("installed");
    auto models = json.find("models");
    auto signIn = json.find("signIn");
    if (provider == json.end() || !provider->is_string()) return std::nullopt;
    if (installed == json.end() || !installed->is_boolean()) return std::nullopt;
    if (models == json.end() || !models->is_array()) return std::nullopt;
    if (signIn == json.end() || !signIn->is_string()) return std::nullopt;
    AIProviderStatus status;
    status.provider = provider->get<std::string>();
    status.installed = installed->get<bool>();
    for (const auto& model : *models) {
        if (!model.is_string()) return std::nullopt;
        status.models.push_back(model.get<std::string>());
    }
    auto raw = fromRaw<AISignIn>(signIn->get<std::string>());
    if (!raw) return std::nullopt;
    status.signIn = *raw;
    auto path = text("path"), version = text("version"), note = text("note"), plan = text("plan");
    if (!path || !version || !note || !plan) return std::nullopt;
    // Takes off the outer layer, checked just above; the inner one may still be empty.
    status.path = *path;
    status.version = *version;
    status.note = *note;
    status.plan = *plan;
    return status;
}

bool AITestResult::needsSignIn() const {
    if (ok) return false;
    // Matches the wording of the error sentences, so a change to either phrase where the text is
    // made must be repeated here.
    return text.find("not signed in") != std::string::npos ||
           text.find("sign-in has expired") != std::string::npos;
}

std::string AITestResult::line() const {
    // One decimal: 2.34 seconds reads "Answered in 2.3 s".
    if (ok) return fmt::format("Answered in {:.1f} s", seconds);
    return text;
}

// Gives nullopt when no usable JSON is found, which signInState turns into unknown. The exit
// status plays no part; the loggedIn field decides.
std::optional<AIRunner::SignIn> AIRunner::parseClaudeAuth(const std::string& text, std::int32_t /*exit*/) {
    // Skips any text printed before the JSON object.
    auto brace = text.find('{');
    if (brace == std::string::npos) return std::nullopt;
    auto value =
        JSON::parseOutside(std::string_view(text).substr(brace)).value_or(nlohmann::json::value_t::discarded);
    if (value.is_discarded() || !value.is_object()) return std::nullopt;
    auto loggedIn = value.find("loggedIn");
    if (loggedIn == value.end() || !loggedIn->is_boolean()) return std::nullopt;
    if (!loggedIn->get<bool>()) return SignIn{AISignIn::signedOut, std::nullopt};

    std::string method;
    // Lower-cased so that the searches below do not depend on the tool's spelling. A missing
    // method stays empty and matches none of them.
    if (auto m = value.find("authMethod"); m != value.end() && m->is_string())
        method = TextTools::unicodeLower(m->get<std::string>());
    std::optional<std::string> subscription;
    if (auto s = value.find("subscriptionType"); s != value.end() && s->is_string()) {
        std::string raw = s->get<std::string>();
        if (!raw.empty()) {
            // Upper-case the first character only (ASCII plan names; others unchanged).
            if (raw[0] >= 'a' && raw[0] <= 'z') raw[0] = static_cast<char>(raw[0] - 'a' + 'A');
        }
        subscription = raw;
    }
    auto contains = [&](std::string_view needle) { return method.find(needle) != std::string::npos; };
    // The order decides mixed cases. "api_key" with subscription "pro" is a plan named "Pro",
    // because a subscription outranks the key; "api_key" alone is apiKey. A login with no known
    // method counts as a plan without a name.
    if (contains("claude.ai") || contains("oauth")) return SignIn{AISignIn::plan, subscription};
    if (subscription) return SignIn{AISignIn::plan, subscription};
    if (contains("api") || contains("console")) return SignIn{AISignIn::apiKey, std::nullopt};
    if (contains("key")) return SignIn{AISignIn::apiKey, std::nullopt};
    return SignIn{AISignIn::plan, std::nullopt};
}

// Reads plain sentences, so the tests run from the most telling phrase to the least, and the first
// match wins.
AISignIn AIRunner::parseCodexLogin(const std::string& text, std::int32_t exit) {
    std::string lowered = TextTools::unicodeLower(text);
    auto has = [&](std::string_view needle) { return lowered.find(needle) != std::string::npos; };
    // Must come before the other tests: "not logged in" also contains "logged in" and would pass
    // for a plan.
    if (has("not logged in")) return AISignIn::signedOut;
    if (has("logged in using chatgpt") || has("logged in with chatgpt")) return AISignIn::plan;
    // Before the bare "logged in" test, as "Logged in using an API key" matches both.
    if (has("api key")) return AISignIn::apiKey;
    if (has("logged in")) return AISignIn::plan;
    // A tool that does not know the command says nothing about its sign-in, so its non-zero exit
    // must not be read as signed out below.
    if (has("unrecognized") || has("unexpected argument") || has("unknown")) return AISignIn::unknown;
    return exit != 0 ? AISignIn::signedOut : AISignIn::unknown;
}

// Does not throw for a tool that fails to start. Providers other than claude and codex get unknown
// without anything being run.
AIRunner::SignIn AIRunner::signInState(const std::string& provider, const std::string& path,
                                       const std::map<std::string, std::string>& env, std::stop_token stop) {
    std::vector<std::string> args;
    if (provider == "claude") {
        args = {"auth", "status", "--json"};
    } else if (provider == "codex") {
        args = {"login", "status"};
    } else {
        return {AISignIn::unknown, std::nullopt};
    }
    Subprocess::Capture capture;
    try {
        capture = Subprocess::captureAll(path, args, env, 12.0, stop);
    } catch (const ProcessError&) {
        // The tool did not start: its sign-in state is unknown, which the status shows.
        return {AISignIn::unknown, std::nullopt};
    }
    // Either stream may carry the status, so both are searched. Standard output goes first, which
    // puts its JSON ahead of any warnings.
    std::string joined = capture.out + "\n" + capture.err;
    if (provider == "claude") {
        return parseClaudeAuth(joined, capture.status).value_or(SignIn{AISignIn::unknown, std::nullopt});
    }
    return {parseCodexLogin(joined, capture.status), std::nullopt};
}

}  // namespace stillbrook
