#pragma once
// The handler tests' fixture: the whole catalogue over a facade on a real
// database file with fake stores, called one request at a time.
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "../facade/FacadeTestSupport.h"
#include "McpTestSupport.h"
#include "stillbrook/mcp/MCPServer.h"
#include "stillbrook/model/JSON.h"

namespace mcptest {

class ToolTest : public facadetest::FacadeTest {
protected:
    // Builds the facade (stores over loopback HTTP unless told otherwise)
    // and the server over it.
    void start(bool loopback = true) {
        open(loopback);
        mcp = std::make_unique<stillbrook::MCPServer>([this]() -> stillbrook::Wrenlow& { return w(); },
                                                      out.writer());
    }
    void TearDown() override {
        if (facade) w().stopOwnJobs(5);
    }

    // The tools/call result.
    nlohmann::json call(const std::string& tool, const nlohmann::json& args = nlohmann::json::object()) {
        nlohmann::json request = {{"jsonrpc", "2.0"},
                                  {"id", 1},
                                  {"method", "tools/call"},
                                  {"params", {{"name", tool}, {"arguments", args}}}};
        auto reply = mcp->handle(request.dump());
        EXPECT_TRUE(reply);
        return reply ? nlohmann::json::parse(*reply)["result"] : nlohmann::json();
    }
    // The structured answer of a call that must succeed.
    nlohmann::json answer(const std::string& tool, const nlohmann::json& args = nlohmann::json::object()) {
        nlohmann::json result = call(tool, args);
        EXPECT_EQ(result["isError"], false) << tool << ": " << result.dump();
        EXPECT_EQ(result["content"][0]["text"], stillbrook::JSON::string(result["structuredContent"]));
        return result["structuredContent"];
    }
    // The sentence of a call that must fail.
    std::string refusal(const std::string& tool, const nlohmann::json& args = nlohmann::json::object()) {
        nlohmann::json result = call(tool, args);
        EXPECT_EQ(result["isError"], true) << tool << ": " << result.dump();
        return result["content"][0]["text"];
    }

    // Calls wait until no job runs (bounded); its last answer.
    nlohmann::json waitAll() {
        for (int i = 0; i < 40; ++i) {
            nlohmann::json waited = answer("wait", {{"seconds", 5}});
            if (waited["running"] == 0) return waited;
        }
        ADD_FAILURE() << "jobs still running";
        return {};
    }
    // The job as `status` describes it, found by id among the newest jobs.
    nlohmann::json jobOf(std::int64_t jobId) {
        const nlohmann::json jobs = waitAll()["jobs"];
        for (const auto& job : jobs)
            if (job["jobId"] == jobId) return job;
        ADD_FAILURE() << "no job " << jobId;
        return {};
    }

    Collector out;
    std::unique_ptr<stillbrook::MCPServer> mcp;
};

}  // namespace mcptest
