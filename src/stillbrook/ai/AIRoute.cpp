/*
 * Maps a provider id or a detected state to the fixed texts and shell commands of the AI chooser.
 * The functions share no changing state and can be called in any order. Ids without a text of
 * their own get a fallback: the display name, an empty string or no command. The platform is
 * chosen at compile time for the install commands and steps, while texts that mention a Mac go
 * through localWords() at run time.
 */
#include "stillbrook/ai/AIRoute.h"

#include "stillbrook/ai/AIRunner.h"
#include "stillbrook/platform/Words.h"

namespace stillbrook::AIRoute {

// The install lines name what the platform has: Homebrew and Terminal on
// macOS, npm and a terminal here.
#ifdef __APPLE__
const char* const terminalSteps =
    "Open Terminal, paste the command, and follow the prompts. Then press Check again.";
#else
// The extern declaration in the included header gives this const pointer external linkage; without
// it the name would be local to this file.
const char* const terminalSteps =
    "Open a terminal, paste the command, and follow the prompts. Then press Check again.";
#endif
const char* const claudeInstallScript = "https://claude.ai/install.sh";

std::string title(const std::string& provider) {
    if (provider == "claude") return "Claude Code (your Claude plan or API key)";
    if (provider == "codex") return "Codex CLI (your ChatGPT plan or API key)";
    if (provider == "ollama") return platform::localWords("Ollama (a model on this Mac)");
    return AIRunner::displayName(provider);
}

std::string detail(const std::string& provider) {
    if (provider == "claude")
        return "Signed in with your Claude Pro or Max plan, or with your own Anthropic API key";
    if (provider == "codex")
        return "Signed in with your ChatGPT Plus or Pro plan, or with your own OpenAI API key";
    if (provider == "ollama")
        return platform::localWords("Runs on this Mac. Slower, and the writing is less sharp");
    return "";
}

std::optional<std::string> installCommand(const std::string& provider) {
    // The leading std::string makes each + a string concatenation; two plain character pointers
    // cannot be added.
    if (provider == "claude") return std::string("curl -fsSL ") + claudeInstallScript + " | bash";
#ifdef __APPLE__
    if (provider == "codex") return std::string("brew install --cask codex");
#else
    if (provider == "codex") return std::string("npm install -g @openai/codex");
#endif
    return std::nullopt;
}

// The text starts with "or: ", so it is a line to show, not a command to run as it stands.
std::optional<std::string> installAlternative(const std::string& provider) {
#ifdef __APPLE__
    if (provider == "claude") return std::string("or: brew install --cask claude-code");
    if (provider == "codex") return std::string("or: npm install -g @openai/codex");
#else
    // Codex has no second way here because npm is already its main command on this platform.
    if (provider == "claude") return std::string("or: npm install -g @anthropic-ai/claude-code");
#endif
    return std::nullopt;
}

std::optional<std::string> signInCommand(const std::string& provider) {
    if (provider == "claude") return std::string("claude auth login");
    if (provider == "codex") return std::string("codex login");
    return std::nullopt;
}

std::string statusLine(const AIProviderStatus& status) {
    // Ollama has no sign-in, so its line depends on installed and the model list alone, and signIn
    // is not looked at.
    if (status.provider == "ollama") {
        if (!status.installed) return "Not running";
        if (status.models.empty()) return "Running, no models pulled";
        std::size_t n = status.models.size();
        // One model gives "Running · 1 model", three give "Running · 3 models".
        return "Running \u00b7 " + std::to_string(n) + " model" + (n == 1 ? "" : "s");
    }
    switch (status.signIn) {
        case AISignIn::plan: {
            std::string line = status.provider == "codex" ? "Signed in with your ChatGPT plan"
                                                          : "Signed in with your Claude plan";
            // With a plan of "Max", claude's line reads "Signed in with your Claude plan (Max)".
            if (status.plan) line += " (" + *status.plan + ")";
            return line;
        }
        case AISignIn::apiKey:
            return "Signed in with an API key (billed per use)";
        case AISignIn::signedOut:
            return "Installed, not signed in";
        case AISignIn::unknown:
            return "Installed. Press Test to check the sign-in";
        case AISignIn::notInstalled:
            return "Not installed";
    }
    // Reached only if signIn holds a value outside the cases above.
    return "Not installed";
}

}  // namespace stillbrook::AIRoute
