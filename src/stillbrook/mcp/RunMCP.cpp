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
}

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
        if (ready.wait_for(std::chrono::seconds(0)) == std::future_status::ready) facade->stopOwnJobs(ownJobsSeconds);
    };
    server.serve(STDIN_FILENO);
    if (afterServe) afterServe();
    // Requests still running and the facade's workers end with the process.
    std::fflush(nullptr);
    std::_Exit(0);
}

}  // namespace stillbrook
