#pragma once
// A temporary HOME with the fake tool program installed as `claude` and
// `codex` in its ~/.local/bin, a folder of scripts and call records
// (FAKEAI_DIR) and a private runtime folder (XDG_RUNTIME_DIR) where runs put
// their work folders.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "TempDir.h"
#include "stillbrook/ai/AILocator.h"
#include "stillbrook/ai/AIRunner.h"
#include "stillbrook/store/HTTP.h"

namespace aitest {

inline std::vector<nlohmann::json> readCalls(const std::filesystem::path& file) {
    std::vector<nlohmann::json> calls;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty()) calls.push_back(nlohmann::json::parse(line));
    }
    return calls;
}

// A zombie counts as gone: a grandchild is reaped by whoever adopted it, not
// by us.
inline bool zombie(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z';
}

inline bool processGone(int pid) {
    for (int i = 0; i < 400; ++i) {
        if ((::kill(pid, 0) != 0 && errno == ESRCH) || zombie(pid)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return false;
}

class FakeTools : public ::testing::Test {
protected:
    testsupport::TempDir home;
    testsupport::TempDir state;
    testsupport::TempDir runtime;
    testsupport::ScopedEnv fakeDir{"FAKEAI_DIR", state.path().c_str()};
    testsupport::ScopedEnv xdg{"XDG_RUNTIME_DIR", runtime.path().c_str()};
    std::shared_ptr<stillbrook::AILocator> locator;
    std::shared_ptr<stillbrook::MockTransport> transport;
    std::unique_ptr<stillbrook::AIRunner> runner;

    void SetUp() override {
        std::filesystem::create_directories(home.path() / ".local/bin");
        locator = std::make_shared<stillbrook::AILocator>(home.path().string(), std::nullopt);
        locator->setAskShell(false);
        transport = std::make_shared<stillbrook::MockTransport>([](const stillbrook::HTTPRequest&) {
            return stillbrook::HTTPResponse{500, {}, ""};
        });
        makeRunner(2);
    }

    void makeRunner(int parallel) {
        runner = std::make_unique<stillbrook::AIRunner>(transport, parallel, nullptr, locator);
    }

    std::string install(const std::string& name) {
        auto target = home.path() / ".local/bin" / name;
        std::filesystem::create_symlink(FAKE_AI_TOOL, target);
        return target.string();
    }

    void script(const std::string& role, const std::string& step, const nlohmann::json& value) {
        std::ofstream(state.path() / (role + "." + step + ".json")) << value.dump();
    }

    std::vector<nlohmann::json> calls(const std::string& role) {
        return readCalls(state.path() / (role + ".calls"));
    }

    // Waits (bounded) for the n-th call of a role to be recorded.
    bool waitForCalls(const std::string& role, std::size_t n) {
        for (int i = 0; i < 2000; ++i) {
            if (calls(role).size() >= n) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    // Nothing is left in the runtime folder: every work folder was removed.
    std::vector<std::string> leftovers() {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(runtime.path())) {
            names.push_back(entry.path().filename().string());
        }
        return names;
    }

    std::string runError(const std::string& provider, double timeout = 60) {
        try {
            runner->run("prompt", provider, std::nullopt, std::nullopt, timeout, {});
        } catch (const stillbrook::AIError& e) {
            return e.description();
        } catch (const stillbrook::CancellationError&) {
            return "<cancelled>";
        }
        return "<no error>";
    }
};

}  // namespace aitest
