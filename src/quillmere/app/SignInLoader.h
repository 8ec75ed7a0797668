#pragma once
// The Apple Ads sign-in window lives in a module of its own beside the
// program (it needs Qt WebEngine, whose start makes a GL context and costs
// every start time and memory). The window process installs an opener, and
// loads the module, and so starts the web engine and its shared GL context,
// only when the window is first opened.
#include <filesystem>
#include <string>
#include <vector>

namespace quillmere::SignInLoader {

// The module's file name.
inline constexpr const char* moduleName = "tessarine-signin.so";

// Installs an opener that loads the module on first use.
void prepare();

// Where the module is looked for, first found wins: beside the program (a
// build folder), then the installed library folder.
std::vector<std::filesystem::path> candidates(const std::filesystem::path& program);

// Loads the module and lets it install the real window. Empty when it did,
// else the sentence of why not. Loading twice loads once.
std::string load();

}  // namespace quillmere::SignInLoader
