#include "stillbrook/mcp/RunMCP.h"

#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <ostream>
#include <thread>

#include "stillbrook/facade/Wrenlow.h"
#include "stillbrook/mcp/MCPServer.h"
#include "stillbrook/model/PlainError.h"

namespace stillbrook {

namespace {
constexpr double ownJobsSeconds = 20;
// Opening the database is bounded by its busy timeout; this only guards
// against a facade that never comes.
constexpr auto buildLimit = std::chrono::seconds(60);

// The process's one facade, built at the start and built again by the next
// tool call after an attempt failed (another process held the database, the
// disk was full): the server stays up and each call says why it could not run.
class FacadeHolder {
public:
    FacadeHolder(MCP::FacadeMaker make, std::ostream& err) : make_(std::move(make)), err_(err) {}

    // Starts the first attempt on a thread of its own.
    void startFirst() {
        {
            std::lock_guard guard(lock_);
            building_ = true;
        }
        std::thread([this] { build(); }).detach();
    }

    // The facade; a call arriving while an attempt runs waits for it, one
    // arriving when none runs and none succeeded makes a new attempt. Throws
    // the attempt's error.
    Wrenlow& get() {
        std::unique_lock guard(lock_);
        if (!facade_ && !building_) {
            building_ = true;
            guard.unlock();
            build();
            guard.lock();
        }
        const std::uint64_t seen = attempts_;
        done_.wait(guard, [&] { return !building_ || attempts_ != seen; });
        if (facade_) return *facade_;
        std::rethrow_exception(failure_);
    }

    // The facade when one is built, without waiting.
    Wrenlow* ready() {
        std::lock_guard guard(lock_);
        return facade_.get();
    }

    // Waits (bounded) for an attempt still running; true when a facade exists.
    bool settle(std::chrono::seconds limit) {
        std::unique_lock guard(lock_);
        done_.wait_for(guard, limit, [&] { return !building_; });
        return facade_ != nullptr;
    }

    std::exception_ptr failure() {
        std::lock_guard guard(lock_);
        return failure_;
    }

private:
    void build() {
        std::unique_ptr<Wrenlow> made;
        std::exception_ptr failed;
        try {
            made = make_();
        } catch (...) {
            failed = std::current_exception();
            // The server goes on; its standard error keeps the reason too.
            err_ << "tessarine: " << PlainError::describe(failed) << std::endl;
        }
        std::lock_guard guard(lock_);
        facade_ = std::move(made);
        failure_ = failed;
        building_ = false;
        ++attempts_;
        done_.notify_all();
    }

    MCP::FacadeMaker make_;
    std::ostream& err_;
    std::mutex lock_;
    std::condition_variable done_;
    std::unique_ptr<Wrenlow> facade_;
    std::exception_ptr failure_;
    bool building_ = false;
    std::uint64_t attempts_ = 0;
};

}  // namespace

void MCP::runMCPServer(FacadeMaker make, std::ostream& err, std::function<void()> afterServe) {
    // Lives until the process ends: requests still running may use it.
    auto* holder = new FacadeHolder(std::move(make), err);
    holder->startFirst();

    MCPServer server([holder]() -> Wrenlow& { return holder->get(); }, {});
    server.stopOwnJobs = [holder] {
        if (Wrenlow* facade = holder->ready()) facade->stopOwnJobs(ownJobsSeconds);
    };
    server.serve(STDIN_FILENO);
    // Input may end before the facade is built (an empty input, a client that
    // only listed the tools): a database that could not be opened still ends
    // the process with status 1, never with 0.
    const bool built = holder->settle(buildLimit);
    if (afterServe) afterServe();
    std::fflush(nullptr);
    std::_Exit(built ? 0 : 1);
}

}  // namespace stillbrook
