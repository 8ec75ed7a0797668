/*
 * Takes a prompt through its checks, a limiter slot and the choice of backend, and lets a job's
 * runs be stopped from another thread. run() validates the model, asks the policy hook and answers
 * from a stub if one is set; otherwise dispatch() registers the run, waits for a slot and hands
 * over to Ollama or a command-line tool. Each run has its own stop source, fed by both the
 * caller's token and cancel(). The table of running jobs is shared between threads and is touched
 * only under lock_.
 */
#include "stillbrook/ai/AIRunner.h"

#include "stillbrook/ai/AILocator.h"
#include "stillbrook/model/TextTools.h"
#include "stillbrook/platform/Subprocess.h"

namespace stillbrook {

AIRunner::AIRunner(std::shared_ptr<HTTPTransport> transport, int parallel, std::function<int()> limit,
                   std::shared_ptr<AILocator> locator)
    : locator_(std::move(locator)),
      transport_(std::move(transport)),
      limiter_(parallel < 1 ? 1 : parallel, std::move(limit)),
      now_([] { return std::chrono::system_clock::now(); }) {
    if (!locator_) locator_ = AILocator::shared();
}

AIRunner::~AIRunner() = default;

const std::vector<std::string>& AIRunner::providers() {
    static const std::vector<std::string> list = {"claude", "codex", "ollama"};
    return list;
}

std::string AIRunner::displayName(const std::string& provider) {
    if (provider == "claude") return "Claude Code";
    if (provider == "codex") return "Codex";
    if (provider == "opencode") return "OpenCode";
    if (provider == "ollama") return "Ollama";
    return provider;
}

// "llama3.1:8b" passes; "-x" and "a b" do not. A dash is refused in first place because
// command-line tools read such a word as an option.
bool AIRunner::validModel(const std::string& model) {
    if (model.empty() || model.size() > 80) return false;
    for (std::size_t i = 0; i < model.size(); ++i) {
        char c = model[i];
        bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
                  c == '_' || c == ':' || c == '/' || (c == '-' && i > 0);
        if (!ok) return false;
    }
    return true;
}

std::optional<std::string> AIRunner::which(const std::string& name) {
    return locator_->path(name);
}

std::shared_ptr<AIRunner::LiveRun> AIRunner::registerRun(std::optional<std::int64_t> jobId) {
    auto live = std::make_shared<LiveRun>();
    if (jobId) {
        std::lock_guard guard(lock_);
        // Keyed by the run's address, so several runs of one job stand side by side. A run without
        // a job is not entered, and only its caller's token can stop it.
        running_[*jobId][live.get()] = live;
    }
    return live;
}

void AIRunner::unregisterRun(std::optional<std::int64_t> jobId, const std::shared_ptr<LiveRun>& live) {
    if (!jobId) return;
    std::lock_guard guard(lock_);
    auto it = running_.find(*jobId);
    if (it == running_.end()) return;
    it->second.erase(live.get());
    // Empty jobs are dropped so that liveJobCount() counts only jobs with a run in flight.
    if (it->second.empty()) running_.erase(it);
}

std::size_t AIRunner::liveJobCount() {
    std::lock_guard guard(lock_);
    return running_.size();
}

void AIRunner::cancel(std::int64_t jobId) {
    std::vector<std::shared_ptr<LiveRun>> runs;
    {
        std::lock_guard guard(lock_);
        if (auto it = running_.find(jobId); it != running_.end()) {
            // The copied shared pointers keep each run alive after the lock is released, even if
            // it unregisters itself meanwhile.
            for (const auto& [key, live] : it->second) runs.push_back(live);
        }
    }
    // Outside the lock: each stop reaches the child's run loop (SIGTERM at its
    // next pass) or a wait for a limiter slot.
    for (const auto& live : runs) live->stop.request_stop();
}

std::string AIRunner::run(const std::string& prompt, const std::string& provider,
                          const std::optional<std::string>& model, std::optional<std::int64_t> jobId,
                          double timeout, const std::vector<std::string>& images, std::stop_token stop) {
    // An empty name passes because it means no choice was made, the same as an absent one.
    if (model && !model->empty() && !validModel(*model)) {
        throw AIError("The model name \"" + TextTools::nameInSentence(*model, 40) +
                      "\" is not one Tessarine can pass on. Use letters, digits and . _ : / - only.");
    }
    if (blocked) {
        if (auto sentence = blocked(provider)) throw AIError(*sentence);
    }
    // Stubs answer after the model and policy checks, but without a slot or an entry in the job
    // table. The one with images wins if both are set, and an answer of "!fail:no" is thrown as
    // the error "no".
    if (stubWithImages || stub) {
        std::string answer = stubWithImages ? stubWithImages(prompt, images) : stub(prompt);
        if (answer.rfind("!fail:", 0) == 0) throw AIError(answer.substr(6));
        return answer;
    }
    return dispatch(prompt, provider, model, jobId, timeout, images, stop);
}

std::string AIRunner::dispatch(const std::string& prompt, const std::string& provider,
                               const std::optional<std::string>& model, std::optional<std::int64_t> jobId,
                               double timeout, const std::vector<std::string>& images, std::stop_token stop) {
    // Registered before waiting for a slot, so that a stop of the job also
    // reaches runs that have not started their process yet.
    RunScope scope(*this, jobId);
    const auto& live = scope.live;
    // Passes the caller's stop on to this run, at once if it was already requested. Declared after
    // scope, so it is disconnected before the run it refers to goes away.
    std::stop_callback link(stop, [&live] { live->stop.request_stop(); });
    std::stop_token token = live->stop.get_token();

    // A failed acquire holds no slot, so it must leave before the releasing guard below exists.
    if (!limiter_.acquire(token)) throw CancellationError();
    // Gives the slot back on every way out, exceptions included.
    struct Release {
        AsyncLimiter& limiter;
        ~Release() { limiter.release(); }
    } release{limiter_};
    // A run that waited for its slot while its job was stopped never starts.
    if (token.stop_requested()) throw CancellationError();

    if (provider == "ollama") {
        std::string name = (model && !model->empty()) ? *model : std::string("llama3.1");
        return runOllama(prompt, name, images, token);
    }
    return runCLIWith(prompt, provider, model, live, timeout, images, token);
}

// Registers the run and links its stop as dispatch() does, but takes no slot; the model check and
// the hooks belong to run().
std::string AIRunner::runCLI(const std::string& prompt, const std::string& provider,
                             const std::optional<std::string>& model, std::optional<std::int64_t> jobId,
                             double timeout, const std::vector<std::string>& images, std::stop_token stop) {
    RunScope scope(*this, jobId);
    const auto& live = scope.live;
    std::stop_callback link(stop, [&live] { live->stop.request_stop(); });
    return runCLIWith(prompt, provider, model, live, timeout, images, live->stop.get_token());
}

}  // namespace stillbrook
