#include "quillmere/app/SignInLoader.h"

#include <QCoreApplication>
#include <exception>
#include <system_error>

#include "quillmere/app/ModuleFile.h"
#include "quillmere/parts/AppleAdsSignIn.h"
#include "stillbrook/log/Log.h"
#include "stillbrook/model/Error.h"

namespace quillmere::SignInLoader {

namespace {

constexpr const char* entryName = "tessarine_signin_start";

std::string& failure() {
    static std::string sentence;
    return sentence;
}

bool& loaded() {
    static bool done = false;
    return done;
}

}  // namespace

std::vector<std::filesystem::path> candidates(const std::filesystem::path& program) {
    return ModuleFile::places(program, moduleName);
}

std::string load() {
    if (loaded()) return {};
    if (!failure().empty()) return failure();
    std::error_code ec;
    const auto program = std::filesystem::read_symlink("/proc/self/exe", ec);
    std::string reason = "the program's own path is unknown";
    if (!ec) {
        const ModuleFile::Opened opened = ModuleFile::open(candidates(program), entryName);
        if (opened.entry) {
            reinterpret_cast<void (*)()>(opened.entry)();
            loaded() = true;
            return {};
        }
        reason = opened.reason;
    }
    failure() = "The Apple Ads sign-in window could not be opened: " + reason + ".";
    stillbrook::Log::error("signin: " + failure());
    return failure();
}

void prepare() {
    // Nothing of the web engine is set up here: a context shared from the
    // application's start would load the GL drivers before the first frame
    // (most of the application object's start). The module makes the shared
    // context, and starts the engine, when the window is first opened.
    AppleAdsSignIn::installed() = {
        [](stillbrook::Wrenlow& core, AppleAdsSignIn::Done done) {
            const std::string problem = load();
            if (!problem.empty()) {
                if (done)
                    done(AppleAdsSignIn::Result(std::in_place, std::in_place_index<1>,
                                                std::make_exception_ptr(stillbrook::Error(problem))));
                return;
            }
            // The module installed the real window in place of this opener.
            const auto open = AppleAdsSignIn::installed().open;
            open(core, std::move(done));
        },
        [] {
            // Nothing is open before the module is loaded.
            if (loaded() && AppleAdsSignIn::installed().close) AppleAdsSignIn::installed().close();
        }};
}

}  // namespace quillmere::SignInLoader
