#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "stillbrook/ai/AIError.h"
#include "stillbrook/ai/AISignIn.h"
#include "stillbrook/ai/AsyncLimiter.h"

namespace stillbrook {

class AILocator;
class HTTPTransport;
class Subprocess;

// The one object through which every AI prompt runs: on the command-line tools
// `claude` and `codex` (locked-down child processes) or on a local Ollama
// server. Checks the model name and the policy before anything starts, bounds
// the runs in flight, ends a run on its time limit or its job's stop, and
// turns every failure into one plain sentence (AIError).
//
// "Asynchronous" operations block the calling thread; a stop of the given
// std::stop_token ends them with CancellationError.
class AIRunner {
public:
    using TextHook = std::function<std::optional<std::string>(const std::string& provider)>;
    using StubHook = std::function<std::string(const std::string& prompt)>;
    using StubWithImagesHook =
        std::function<std::string(const std::string& prompt, const std::vector<std::string>& images)>;
    using NowFunction = std::function<std::chrono::system_clock::time_point()>;

    // `parallel` runs at once (below 1 counts as 1), or the live `limit`.
    AIRunner(std::shared_ptr<HTTPTransport> transport, int parallel, std::function<int()> limit,
             std::shared_ptr<AILocator> locator);
    ~AIRunner();
    AIRunner(const AIRunner&) = delete;
    AIRunner& operator=(const AIRunner&) = delete;

    // "claude", "codex", "ollama".
    static const std::vector<std::string>& providers();
    // "Claude Code", "Codex", "OpenCode", "Ollama"; any other text unchanged.
    static std::string displayName(const std::string& provider);
    // 1-80 of [A-Za-z0-9._:/-], not starting with "-".
    static bool validModel(const std::string& model);
    // Full path of a command-line tool, or nothing.
    std::optional<std::string> which(const std::string& name);

    // Runs one prompt; returns the answer text. `model` empty counts as absent;
    // `jobId` ties command-line runs to a background job (cancel(jobId)).
    std::string run(const std::string& prompt, const std::string& provider,
                    const std::optional<std::string>& model, std::optional<std::int64_t> jobId,
                    double timeout, const std::vector<std::string>& images, std::stop_token stop = {});
    // Stops every run of the job: child processes get SIGTERM for their group
    // (SIGKILL 3 s later); runs still waiting for a slot or not started yet
    // never start. Returns at once.
    void cancel(std::int64_t jobId);

    // --- Command-line arguments and environment ---
    static const std::vector<std::string>& codexFeaturesOff();
    // The argument list (without the program) for "claude" or "codex".
    static std::vector<std::string> arguments(const std::string& provider,
                                              const std::optional<std::string>& model,
                                              const std::optional<std::string>& outFile,
                                              const std::vector<std::string>& images);
    // The whole environment of a tool's child: the process's own, without API
    // keys and without the program's own variables, the user's key in key
    // mode, the tool's PATH, HOME/USER/LOGNAME filled in when missing.
    std::map<std::string, std::string> cliEnvironment(const std::string& toolPath,
                                                      const std::optional<std::string>& provider);
    // The one stream-json message that carries the prompt and images to claude.
    static std::string claudeImageInput(const std::string& prompt, const std::vector<std::string>& images);
    struct StreamResult {
        std::optional<std::string> text;
        bool isError = false;
        bool operator==(const StreamResult&) const = default;
    };
    // The last "result" line of claude's stream-json output.
    static StreamResult claudeStreamResult(const std::string& output);
    // "1 second", "90 seconds", "10 minutes".
    static std::string waitWords(double seconds);

    // --- Runs ---
    std::string runCLI(const std::string& prompt, const std::string& provider,
                       const std::optional<std::string>& model, std::optional<std::int64_t> jobId,
                       double timeout, const std::vector<std::string>& images, std::stop_token stop = {});
    std::string runOllama(const std::string& prompt, const std::string& model,
                          const std::vector<std::string>& images, std::stop_token stop = {});

    // --- JSON answers ---
    // Runs the prompt (600 s, no images) and returns the first JSON object or
    // array of the answer; asks once more, sharper, when there is none.
    nlohmann::json runJSON(const std::string& prompt, const std::string& provider,
                           const std::optional<std::string>& model, std::optional<std::int64_t> jobId,
                           std::stop_token stop = {});
    // The first JSON object or array found in the text, or nothing. Answers
    // above maxJSONAnswerBytes are not scanned.
    static std::optional<nlohmann::json> extractJSON(std::string_view text);
    static constexpr std::size_t maxJSONAnswerBytes = 4 * 1024 * 1024;

    // --- Sign-in state ---
    using SignIn = std::pair<AISignIn, std::optional<std::string>>;
    static SignIn signInState(const std::string& provider, const std::string& path,
                              const std::map<std::string, std::string>& env, std::stop_token stop = {});
    static std::optional<SignIn> parseClaudeAuth(const std::string& text, std::int32_t exit);
    static AISignIn parseCodexLogin(const std::string& text, std::int32_t exit);

    // --- Detection (cached for 60 s) ---
    std::vector<AIProviderStatus> detect(bool force);

    // --- Route test ---
    AITestResult test(const std::string& provider, const std::optional<std::string>& model, double timeout);

    // --- Failure sentences ---
    static std::optional<std::string> plainError(const std::string& provider, const std::string& text);
    static std::optional<std::string> resetTime(const std::string& text);

    // --- Hooks: set once, right after construction, before sharing ---
    TextHook apiKey;
    TextHook blocked;
    StubHook stub;
    StubWithImagesHook stubWithImages;

    const std::shared_ptr<AILocator>& locator() const { return locator_; }
    AsyncLimiter& limiter() { return limiter_; }
    // Number of jobs with live runs (for tests and diagnostics).
    std::size_t liveJobCount();

    // Where the Ollama server answers; "http://localhost:11434" by default.
    void setOllamaBase(std::string base) { ollamaBase_ = std::move(base); }
    const std::string& ollamaBase() const { return ollamaBase_; }
    // The clock of the detection cache.
    void setNow(NowFunction now) { now_ = std::move(now); }

private:
    // One run in flight on behalf of a job: its own stop (reached by
    // cancel(jobId) and by the caller's stop) and, once started, its child.
    struct LiveRun {
        std::stop_source stop;
        std::shared_ptr<Subprocess> process;
    };
    std::shared_ptr<LiveRun> registerRun(std::optional<std::int64_t> jobId);
    void unregisterRun(std::optional<std::int64_t> jobId, const std::shared_ptr<LiveRun>& run);
    // A run registered under its job (when it has one) for the life of the scope.
    struct RunScope {
        RunScope(AIRunner& runner, std::optional<std::int64_t> jobId)
            : runner(runner), jobId(jobId), live(runner.registerRun(jobId)) {}
        ~RunScope() { runner.unregisterRun(jobId, live); }
        RunScope(const RunScope&) = delete;
        RunScope& operator=(const RunScope&) = delete;
        AIRunner& runner;
        std::optional<std::int64_t> jobId;
        std::shared_ptr<LiveRun> live;
    };
    std::string dispatch(const std::string& prompt, const std::string& provider,
                         const std::optional<std::string>& model, std::optional<std::int64_t> jobId,
                         double timeout, const std::vector<std::string>& images, std::stop_token stop);
    std::string runCLIWith(const std::string& prompt, const std::string& provider,
                           const std::optional<std::string>& model, const std::shared_ptr<LiveRun>& live,
                           double timeout, const std::vector<std::string>& images, std::stop_token stop);
    AIProviderStatus detectTool(const std::string& provider, const std::vector<std::string>& models);
    AIProviderStatus detectOllama();

    std::shared_ptr<AILocator> locator_;
    std::shared_ptr<HTTPTransport> transport_;
    AsyncLimiter limiter_;
    std::mutex lock_;
    std::map<std::int64_t, std::map<const void*, std::shared_ptr<LiveRun>>> running_;
    std::optional<std::pair<std::chrono::system_clock::time_point, std::vector<AIProviderStatus>>> detected_;
    std::string ollamaBase_ = "http://localhost:11434";
    NowFunction now_;
};

}  // namespace stillbrook
