#pragma once
// The Apple Ads sign-in window lives in a module of its own beside the
// program (it needs Qt WebEngine, whose start makes a GL context and costs
// every start time and memory). The window process prepares for it before its
// application object exists, and loads the module, and so starts the web
// engine, only when the window is first opened.
#include <filesystem>
#include <string>
#include <vector>

namespace quillmere::SignInLoader {

// The module's file name.
inline constexpr const char* moduleName = "tessarine-signin.so";

// Sets what the web engine needs set before the application object (shared
// GL contexts) and installs an opener that loads the module on first use.
// Call before the application object is made.
void prepare();

// Where the module is looked for, first found wins: beside the program (a
// build folder), then the installed library folder.
std::vector<std::filesystem::path> candidates(const std::filesystem::path& program);

// Loads the module and lets it install the real window. Empty when it did,
// else the sentence of why not. Loading twice loads once.
std::string load();

}  // namespace quillmere::SignInLoader
