#include "quillmere/app/SignInLoader.h"

#include <dlfcn.h>

#include <QCoreApplication>
#include <exception>
#include <system_error>

#include "quillmere/setup/AppleAdsSignIn.h"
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
    const auto folder = program.parent_path();
    return {folder / moduleName, (folder / ".." / "lib" / "tessarine" / moduleName).lexically_normal()};
}

std::string load() {
    if (loaded()) return {};
    if (!failure().empty()) return failure();
    std::error_code ec;
    const auto program = std::filesystem::read_symlink("/proc/self/exe", ec);
    std::string reason = "the program's own path is unknown";
    if (!ec) {
        reason = "it is not installed beside the program";
        for (const auto& path : candidates(program)) {
            if (!std::filesystem::exists(path, ec)) continue;
            void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
            if (!module) {
                const char* why = ::dlerror();
                reason = why ? why : "it could not be loaded";
                break;
            }
            auto start = reinterpret_cast<void (*)()>(::dlsym(module, entryName));
            if (!start) {
                reason = "it has no entry point";
                break;
            }
            // The module stays loaded for the rest of the process.
            start();
            loaded() = true;
            return {};
        }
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
