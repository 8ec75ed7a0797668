/*
 * Finds out which AI tools can be used and whether one of them really answers. Detection locates
 * each command line tool, asks it for its version and sign-in state, then queries Ollama over
 * HTTP, and gathers the results in one list kept for 60 seconds under `lock_`. The live test sends
 * a tiny prompt through the normal run path and turns a standard exception into a result instead
 * of passing it on.
 */
#include <chrono>
#include <future>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "stillbrook/ai/AILocator.h"
#include "stillbrook/ai/AIRunner.h"
#include "stillbrook/ai/AIText.h"
#include "stillbrook/log/Log.h"
#include "stillbrook/model/JSON.h"
#include "stillbrook/model/PlainError.h"
#include "stillbrook/model/TextTools.h"
#include "stillbrook/platform/ProcessError.h"
#include "stillbrook/platform/Subprocess.h"
#include "stillbrook/store/HTTP.h"

namespace stillbrook {

AIProviderStatus AIRunner::detectTool(const std::string& provider, const std::vector<std::string>& models) {
    auto path = locator_->path(provider);
    if (!path) {
        return AIProviderStatus::make(provider, false, std::nullopt, std::nullopt, models, "Not installed",
                                      AISignIn::notInstalled);
    }
    // No provider: the probes never get a stored key.
    auto env = cliEnvironment(*path, std::nullopt);
    // Both probes run at once, so the wait is that of the slower one. They capture `path` and
    // `env` by reference; this holds because a future from std::async waits for its task when
    // destroyed, and the futures are destroyed before those locals, even when an exception leaves
    // the function.
    auto versionProbe = std::async(std::launch::async, [&]() -> std::optional<Subprocess::Capture> {
        try {
            return Subprocess::captureAll(*path, {"--version"}, env, 8.0);
        } catch (const ProcessError&) {
            // The tool did not start: its version is unknown, and the sign-in probe tells the rest.
            return std::nullopt;
        }
    });
    auto signInProbe = std::async(std::launch::async, [&] { return signInState(provider, *path, env); });
    auto version = versionProbe.get();
    // get() rethrows whatever the sign-in probe threw; only the version probe turns a failed start
    // into an empty value.
    auto [signIn, plan] = signInProbe.get();
    std::optional<std::string> versionLine;
    if (version) {
        std::string trimmed = AIText::prefixCharacters(TextTools::trimWhitespace(version->out), 60);
        // Blank output leaves the version unset rather than an empty string.
        if (!trimmed.empty()) versionLine = trimmed;
    }
    return AIProviderStatus::make(provider, true, path, versionLine, models, std::nullopt, signIn, plan);
}

AIProviderStatus AIRunner::detectOllama() {
    HTTPRequest request;
    request.method = "GET";
    request.url = ollamaBase_ + "/api/tags";
    request.timeout = 5.0;
    HTTPResponse response;
    try {
        response = transport_->send(request);
    } catch (const std::exception&) {
        // No answer from Ollama is what the status says: not running.
        return AIProviderStatus::make("ollama", false, std::nullopt, std::nullopt, {},
                                      "Not running at localhost:11434", AISignIn::notInstalled);
    }
    std::vector<std::string> names;
    // A body that does not parse becomes a discarded value, so the checks below end with an empty
    // model list instead of an exception.
    auto value = JSON::parseOutside(response.body).value_or(nlohmann::json::value_t::discarded);
    if (!value.is_discarded() && value.is_object()) {
        if (auto models = value.find("models"); models != value.end() && models->is_array()) {
            // One entry that is not an object drops the whole list, while an object without a text
            // "name" is merely skipped.
            bool allObjects =
                std::all_of(models->begin(), models->end(), [](const auto& m) { return m.is_object(); });
            if (allObjects) {
                for (const auto& model : *models) {
                    if (auto name = model.find("name"); name != model.end() && name->is_string()) {
                        names.push_back(name->template get<std::string>());
                    }
                }
            }
        }
    }
    // Any answer other than 200 counts as unavailable, even if its body held model names.
    bool ok = response.status == 200;
    return AIProviderStatus::make("ollama", ok, std::string("http://localhost:11434"), std::nullopt, names,
                                  std::nullopt, ok ? AISignIn::unknown : AISignIn::notInstalled);
}

std::vector<AIProviderStatus> AIRunner::detect(bool force) {
    // A forced run must also empty the locator's cache; otherwise a tool installed since the last
    // search would still be reported as missing.
    if (force) {
        locator_->refresh();
        std::lock_guard guard(lock_);
        detected_.reset();
    }
    {
        std::lock_guard guard(lock_);
        if (detected_) {
            // An age of 59.9 s returns the kept list; at 60.0 s the probes run again.
            auto age = std::chrono::duration<double>(now_() - detected_->first).count();
            // A clock set back also counts as fresh.
            if (age < 60.0) return detected_->second;
        }
    }
    // Warm-up: the locator's first answers may need the login shell.
    locator_->path("claude");
    locator_->path("codex");
    // The answer is dropped on purpose: the locator stores it, and environmentPATH only reads the
    // stored value without asking the shell itself.
    locator_->loginShellPATH();

    std::vector<AIProviderStatus> statuses;
    statuses.push_back(detectTool("claude", {"opus", "sonnet", "haiku"}));
    statuses.push_back(detectTool("codex", {"gpt-5-codex", "gpt-5"}));
    statuses.push_back(detectOllama());
    // The lock is taken again only now, so the slow probes do not block other callers; two callers
    // that both find no fresh list each probe, and the later one's list stays. The age counts from
    // the end of the probes.
    std::lock_guard guard(lock_);
    detected_ = std::make_pair(now_(), statuses);
    return statuses;
}

AITestResult AIRunner::test(const std::string& provider, const std::optional<std::string>& model,
                            double timeout) {
    const auto start = std::chrono::steady_clock::now();
    // The steady clock keeps the measured time right when the system clock is changed during the
    // run.
    auto elapsed = [&] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    try {
        std::string answer =
            run("Reply with the single word: ready", provider, model, std::nullopt, timeout, {});
        double seconds = elapsed();
        std::string trimmed = TextTools::trimWhitespace(answer);
        Log::info("ai test " + provider + ": " + fmt::format("{:.1f}", seconds) + " s");
        // A run that ends normally but with a blank answer still counts as failed.
        return {!trimmed.empty(), seconds, AIText::prefixCharacters(trimmed, 80)};
    } catch (const std::exception& error) {
        return {false, elapsed(), PlainError::describe(error)};
    }
}

}  // namespace stillbrook
