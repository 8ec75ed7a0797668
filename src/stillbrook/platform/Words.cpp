/*
 * Looks up and swaps wording that names macOS mechanisms, using one constant table picked at
 * compile time by __APPLE__. platformWords hands out a view of that table, word matches one entire
 * string against it, and localWords scans a longer text for entries anywhere inside it. Nothing
 * here changes after start-up, so the returned views stay valid for the whole run.
 */
#include "stillbrook/platform/Words.h"

#include <array>

namespace stillbrook::platform {

namespace {

#ifdef __APPLE__
// The size must equal the number of entries in both tables. A larger size would leave an entry
// with an empty mac text, which matches at each position without moving localWords forward, so its
// loop would not end.
constexpr std::array<PlatformWord, 16> table{{
    {"run the binary inside the built Tessarine.app (it carries",
     "run the binary inside the built Tessarine.app (it carries"},
    {"this binary is not inside an app bundle with", "this binary is not inside an app bundle with"},
    {"run the binary inside the built Tessarine.app", "run the binary inside the built Tessarine.app"},
    {"inside the app bundle", "inside the app bundle"},
    {"Allow it when macOS asks", "Allow it when macOS asks"},
    {"No Keychain is available", "No Keychain is available"},
    {"macOS did not accept", "macOS did not accept"},
    {"In Terminal, run", "In Terminal, run"},
    {"System Settings", "System Settings"},
    {"Unlock the Mac", "Unlock the Mac"},
    {"into Terminal", "into Terminal"},
    {"launchctl", "launchctl"},
    {"this Mac", "this Mac"},
    {"your Mac", "your Mac"},
    {"Keychain", "Keychain"},
    {"Finder", "Finder"},
}};
#else
// Ordered longest first so that one scan replaces the longest match. The
// first four speak of the application bundle that carries the update feed,
// the reporting client's configuration and the guide on macOS; here a build
// either carries them among its files or does not.
constexpr std::array<PlatformWord, 16> table{{
    {"run the binary inside the built Tessarine.app (it carries",
     "this build has no reporting client, so nothing was sent (a build that sends reports carries"},
    {"this binary is not inside an app bundle with",
     "this build has no update feed; a build with updates names"},
    {"run the binary inside the built Tessarine.app",
     "this build has no reporting client, so nothing was sent"},
    {"inside the app bundle", "among the program's files"},
    {"Allow it when macOS asks", "Allow it when the system asks"},
    {"No Keychain is available", "No keyring (Secret Service) is running"},
    {"macOS did not accept", "systemd did not accept"},
    {"In Terminal, run", "In a terminal, run"},
    {"System Settings", "system settings"},
    {"Unlock the Mac", "Unlock the keyring"},
    {"into Terminal", "into a terminal"},
    {"launchctl", "systemctl"},
    {"this Mac", "this computer"},
    {"your Mac", "your computer"},
    {"Keychain", "keyring"},
    {"Finder", "file manager"},
}};
#endif

}  // namespace

std::span<const PlatformWord> platformWords() {
    return table;
}

std::string_view word(std::string_view macWord) {
    for (const auto& entry : table)
        if (entry.mac == macWord) return entry.here;
    return macWord;
}

// Matching respects case but not word borders: "Keychains" becomes "keyrings", while "keychain"
// stays.
std::string localWords(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        bool replaced = false;
        // The first entry that matches wins, so an entry must stand before any other that is its
        // own beginning: the text ending in "(it carries" comes before the same text without it.
        for (const auto& entry : table) {
            if (text.substr(at, entry.mac.size()) == entry.mac) {
                out += entry.here;
                // Skips the matched source text; the replacement is already in out and is not
                // scanned again.
                at += entry.mac.size();
                replaced = true;
                break;
            }
        }
        if (!replaced) out += text[at++];
    }
    return out;
}

}  // namespace stillbrook::platform
