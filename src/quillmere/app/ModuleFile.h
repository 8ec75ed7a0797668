#pragma once
// The program's optional modules (the sign-in window, dictation): shared
// objects beside the program, opened the first time their feature is used.
#include <filesystem>
#include <string>
#include <vector>

namespace quillmere::ModuleFile {

// Where the module `name` is looked for, first found wins: beside the
// program (a build folder), then the installed library folder.
std::vector<std::filesystem::path> places(const std::filesystem::path& program, const char* name);

struct Opened {
    void* entry = nullptr;  // the entry point; null when the module did not open
    std::string reason;     // why not, as the end of a sentence ("it has no entry point")
};

// Opens the first of `places` that exists and finds `entry` in it. An opened
// module stays loaded for the rest of the process.
Opened open(const std::vector<std::filesystem::path>& places, const char* entry);

}  // namespace quillmere::ModuleFile
