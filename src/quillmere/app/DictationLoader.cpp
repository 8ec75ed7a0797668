/*
 * Loads a shared module and turns its entry function into a DictationBackend the caller owns, or
 * into an UnavailableDictation that carries the reason. Loading and making are separate steps: a
 * Loaded result holds the entry or a failure sentence, and backendOf makes a new backend from it
 * on each call.
 */
#include "quillmere/app/DictationLoader.h"

#include <mutex>
#include <string>
#include <system_error>

#include "quillmere/app/ModuleFile.h"
#include "quillmere/theme/Text.h"
#include "stillbrook/log/Log.h"

namespace quillmere::DictationLoader {

namespace {

constexpr const char* entryName = "tessarine_dictation_make";

using Entry = DictationBackend* (*)();

// A null entry comes with a failure sentence; a set entry leaves failure empty.
struct Loaded {
    Entry entry = nullptr;
    std::string failure;
};

Loaded load(const std::vector<std::filesystem::path>& places) {
    const ModuleFile::Opened opened = ModuleFile::open(places, entryName);
    if (opened.entry) return {reinterpret_cast<Entry>(opened.entry), {}};
    // The loader's own words ("file too short") are for the log, not the button.
    Loaded failed{nullptr, "Dictation is unavailable: its module could not be loaded."};
    stillbrook::Log::error("dictation: its module could not be loaded: " + opened.reason);
    return failed;
}

const Loaded& loaded() {
    // Initialised once, even when threads race to the first call. A failure is kept too, so a
    // module put in place later is not tried until the program restarts.
    static const Loaded once = [] {
        std::error_code ec;
        const auto program = std::filesystem::read_symlink("/proc/self/exe", ec);
        if (ec) {
            Loaded failed{nullptr, "Dictation is unavailable: the program's own path is unknown."};
            stillbrook::Log::error("dictation: " + failed.failure);
            return failed;
        }
        return load(candidates(program));
    }();
    return once;
}

std::unique_ptr<DictationBackend> backendOf(const Loaded& module) {
    if (module.entry)
        if (DictationBackend* backend = module.entry()) return std::unique_ptr<DictationBackend>(backend);
    // An empty failure here means the module loaded but its entry returned null.
    return std::make_unique<UnavailableDictation>(
        qs(module.failure.empty() ? "Dictation is unavailable: its module made no recogniser."
                                  : module.failure));
}

}  // namespace

std::vector<std::filesystem::path> candidates(const std::filesystem::path& program) {
    return ModuleFile::places(program, moduleName);
}

std::unique_ptr<DictationBackend> make() {
    return backendOf(loaded());
}

// Bypasses the result kept by loaded(), neither reading nor changing it.
std::unique_ptr<DictationBackend> makeFrom(const std::vector<std::filesystem::path>& places) {
    return backendOf(load(places));
}

void prepare() {
    DictationBackend::installed() = [] { return make(); };
}

}  // namespace quillmere::DictationLoader
