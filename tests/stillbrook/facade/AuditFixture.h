#pragma once
// A facade whose AI is the fake `claude` tool: the listing-audit tests script
// its answers and read the prompts it was given.
#include <fstream>

#include <nlohmann/json.hpp>

#include "FacadeTestSupport.h"
#include "stillbrook/audit/Audit.h"
#include "stillbrook/facade/audits/AuditWork.h"
#include "stillbrook/model/Listing.h"
#include "stillbrook/model/TrackedApp.h"

namespace facadetest {

class AuditTest : public FacadeTest {
protected:
    void SetUp() override {
        ai = fakeClaudeRunner(dir.path(), FAKE_AI_TOOL);
        open(true);
    }

    // The tool answers every prompt with this JSON value.
    void answer(const nlohmann::json& value) { fakeClaudeAnswers(state.path(), value); }
    // The tool fails every prompt.
    void failAI() {
        std::ofstream(state.path() / "claude.run.json") << R"({"stdout":"","stderr":"boom","exit":3})";
    }
    // The prompts the tool received, in order.
    std::vector<std::string> prompts() {
        std::vector<std::string> out;
        std::ifstream in(state.path() / "claude.calls");
        std::string line;
        while (std::getline(in, line))
            if (!line.empty()) out.push_back(nlohmann::json::parse(line)["stdin"].get<std::string>());
        return out;
    }
    static ListingFields fields(std::string name, std::string subtitle, std::string keywords) {
        return ListingFields{std::move(name), std::move(subtitle), std::move(keywords), std::nullopt,
                             std::nullopt};
    }
    static PhraseMeasure measure(const std::string& phrase, std::optional<int> demand,
                                 std::optional<int> rank = {}) {
        return PhraseMeasure{phrase, "us", rank, demand, "autocomplete", 30, "2026-12-01"};
    }

    testsupport::TempDir state;
    testsupport::TempDir runtime;
    testsupport::ScopedEnv fakeDir{"FAKEAI_DIR", state.path().c_str()};
    testsupport::ScopedEnv xdg{"XDG_RUNTIME_DIR", runtime.path().c_str()};
};

}  // namespace facadetest
