#include "stillbrook/mcp/RunMCP.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <future>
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
}  // namespace

void MCP::runMCPServer(FacadeMaker make, std::ostream& err, std::function<void()> afterServe) {
    std::unique_ptr<Wrenlow> facade;
    std::promise<void> built;
    std::shared_future<void> ready = built.get_future().share();
    std::thread builder([&] {
        try {
            facade = make();
            built.set_value();
        } catch (const std::exception& error) {
            err << "tessarine: " << PlainError::describe(error) << std::endl;
            std::fflush(nullptr);
            std::_Exit(1);
        }
    });
    builder.detach();

    MCPServer server(
        [ready, &facade]() -> Wrenlow& {
            ready.wait();
            return *facade;
        },
        {});
    server.stopOwnJobs = [ready, &facade] {
        if (ready.wait_for(std::chrono::seconds(0)) == std::future_status::ready)
            facade->stopOwnJobs(ownJobsSeconds);
    };
    server.serve(STDIN_FILENO);
    // Input may end before the facade is built (an empty input, a client that
    // only listed the tools): a database that cannot be opened must still end
    // the process with its sentence and status 1, never with 0.
    ready.wait_for(buildLimit);
    if (afterServe) afterServe();
    // Requests still running and the facade's workers end with the process.
    std::fflush(nullptr);
    std::_Exit(0);
}

}  // namespace stillbrook
