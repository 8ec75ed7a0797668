/*
 * Builds the paths a module may have and turns the first existing one into an entry address or a
 * reason for its absence.
 */
#include "quillmere/app/ModuleFile.h"

#include <dlfcn.h>

#include <system_error>

namespace quillmere::ModuleFile {

std::vector<std::filesystem::path> places(const std::filesystem::path& program, const char* name) {
    const auto folder = program.parent_path();
    return {folder / name, (folder / ".." / "lib" / "tessarine" / name).lexically_normal()};
}

Opened open(const std::vector<std::filesystem::path>& places, const char* entry) {
    std::error_code ec;
    for (const auto& path : places) {
        if (!std::filesystem::exists(path, ec)) continue;
        void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        // A file that exists but fails to load ends the search: the next place is not tried, and
        // the loader's own message becomes the reason.
        if (!module) {
            const char* why = ::dlerror();
            return {nullptr, why ? why : "it could not be loaded"};
        }
        if (void* found = ::dlsym(module, entry)) return {found, {}};
        return {nullptr, "it has no entry point"};
    }
    return {nullptr, "it is not installed beside the program"};
}

}  // namespace quillmere::ModuleFile
