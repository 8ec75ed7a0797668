#pragma once
// Dictation's recogniser and microphone live in a module beside the program
// (Qt Multimedia, the sound server's client and PocketSphinx with its maths
// libraries are some thirty files the dynamic loader would otherwise load
// before the first frame). The program installs a maker that loads the
// module the first time a dictation backend is made, that is when the
// researcher panel first opens.
#include <filesystem>
#include <memory>
#include <vector>

#include "quillmere/parts/VoiceInput.h"

namespace quillmere::DictationLoader {

// The module's file name.
inline constexpr const char* moduleName = "tessarine-dictation.so";

// Installs the maker that loads the module on first use.
void prepare();

// Where the module is looked for, first found wins: beside the program (a
// build folder), then the installed library folder.
std::vector<std::filesystem::path> candidates(const std::filesystem::path& program);

// The module's backend; without the module, one that says why dictation is
// unavailable. The module is loaded once.
std::unique_ptr<DictationBackend> make();
// As make, from the first of these files that exists, loaded now (tests).
std::unique_ptr<DictationBackend> makeFrom(const std::vector<std::filesystem::path>& places);

}  // namespace quillmere::DictationLoader
