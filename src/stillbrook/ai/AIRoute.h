#pragma once
#include <optional>
#include <string>

#include "stillbrook/ai/AISignIn.h"

namespace stillbrook {

// The texts the AI chooser shows for a route (a way to reach a model: the
// claude tool, the codex tool, the local Ollama server).
namespace AIRoute {

std::string title(const std::string& provider);
std::string detail(const std::string& provider);
std::optional<std::string> installCommand(const std::string& provider);
std::optional<std::string> installAlternative(const std::string& provider);
std::optional<std::string> signInCommand(const std::string& provider);
extern const char* const terminalSteps;
// The web address of claude's install script (its maker publishes it).
extern const char* const claudeInstallScript;
// One line built from a detected state.
std::string statusLine(const AIProviderStatus& status);

}  // namespace AIRoute
}  // namespace stillbrook
