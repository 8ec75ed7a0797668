#pragma once
// Every simulator operation as one command through a runner, turned into
// values, one plain sentence (SimError) or silence. Holds nothing but the
// runner, so one tool serves several threads at once.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "stillbrook/capture/SimDevice.h"
#include "stillbrook/capture/SimRunning.h"

namespace stillbrook {

class SimulatorTool {
public:
    explicit SimulatorTool(std::shared_ptr<SimRunning> runner) : runner_(std::move(runner)) {}
    const std::shared_ptr<SimRunning>& runner() const { return runner_; }

    // Never throws.
    bool available() const;
    std::vector<SimDevice> devices() const;
    std::vector<SimApp> apps(const std::string& udid) const;
    void boot(const std::string& udid) const;
    void setStatusBar(const std::string& udid) const;
    // Never throws; every failure is ignored.
    void clearStatusBar(const std::string& udid) const;
    // Lower-cased answer; none on any failure. Never throws.
    std::optional<std::string> appearance(const std::string& udid) const;
    void setAppearance(const std::string& udid, bool dark) const;
    void launch(const std::string& udid, const std::string& bundle, const std::string& locale) const;
    // The PNG bytes. The picture is written into a fresh private folder (0700)
    // under the temporary folder, to a file made by mkstemp, and both are gone
    // when this returns.
    std::string screenshot(const std::string& udid) const;

    // The installed app to pre-select for the composer's app.
    static std::optional<SimApp> prefill(const std::vector<SimApp>& apps,
                                         const std::optional<std::string>& trackedBundleId,
                                         const std::string& trackedName);

    // The standard output of a successful command; SimError::failed with the
    // tool's last line otherwise.
    std::string call(const std::vector<std::string>& args, double timeout) const;

    // The user's temporary folder ($TMPDIR, else /tmp).
    static std::filesystem::path temporaryFolder();

private:
    std::shared_ptr<SimRunning> runner_;
};

}  // namespace stillbrook
