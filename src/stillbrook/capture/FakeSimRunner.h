#pragma once
// A simulator that answers from memory: believable devices and apps for the
// snapshot mode on machines without developer tools, and for tests. Starts
// no process; records every command it receives.
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "stillbrook/capture/SimRunning.h"

namespace stillbrook {

class FakeSimRunner : public SimRunning {
public:
    FakeSimRunner(std::string devicesJSON, std::string appsPlist,
                  std::optional<std::filesystem::path> screenshotFile = std::nullopt)
        : devicesJSON(std::move(devicesJSON)),
          appsPlist(std::move(appsPlist)),
          screenshotFile(std::move(screenshotFile)) {}

    // Set before the first command; read without the lock.
    std::string devicesJSON;
    std::string appsPlist;
    std::optional<std::filesystem::path> screenshotFile;
    bool xcodeInstalled = true;

    // The time limit is ignored. Throws only when copying the screenshot fails.
    SimOutput run(const std::vector<std::string>& args, double timeout) override;
    std::vector<std::vector<std::string>> calls() const;

    // Six devices of three runtimes (iOS 27.0, iOS 18.6, watchOS 12.0).
    static const std::string sampleDevices;
    // Two system apps and two user apps, in the old ASCII syntax; the first
    // user app is named after the demo app the snapshot mode shows.
    static const std::string sampleApps;

private:
    mutable std::mutex lock_;
    std::vector<std::vector<std::string>> calls_;
};

}  // namespace stillbrook
