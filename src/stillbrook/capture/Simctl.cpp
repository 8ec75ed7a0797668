/*
 * Builds argument lists for the simulator's command-line tool and turns the tool's answers into
 * sorted values. The readers skip entries they cannot use instead of failing, so a damaged answer
 * gives a shorter or empty list. Device and app names are sorted by browserOrder, which folds case
 * and leaves the comparison to numericOrder. launch and supports both go through appleLanguage, so
 * the language an app is started in is the one looked for among its languages. The only lasting
 * state is constant tables, built on first use.
 */
#include "stillbrook/capture/Simctl.h"

#include <unicode/unistr.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <system_error>

#include "stillbrook/capture/PropertyList.h"
#include "stillbrook/model/TextTools.h"

namespace stillbrook::Simctl {

using nlohmann::json;
using TextTools::asciiLower;
using TextTools::asciiUpper;

Args findSimctl() {
    return {"--find", "simctl"};
}
Args list() {
    return {"simctl", "list", "-j", "devices"};
}
Args listApps(const std::string& udid) {
    return {"simctl", "listapps", udid};
}
Args boot(const std::string& udid) {
    return {"simctl", "boot", udid};
}

// Fixed values give pictures from different runs the same bar. The override outlasts this command;
// clearStatusBar takes it off again.
Args statusBar(const std::string& udid) {
    return {"simctl",
            "status_bar",
            udid,
            "override",
            "--time",
            "9:41",
            "--dataNetwork",
            "wifi",
            "--wifiMode",
            "active",
            "--wifiBars",
            "3",
            "--cellularMode",
            "active",
            "--cellularBars",
            "4",
            "--operatorName",
            "",
            "--batteryState",
            "charged",
            "--batteryLevel",
            "100"};
}

Args clearStatusBar(const std::string& udid) {
    return {"simctl", "status_bar", udid, "clear"};
}

Args appearance(const std::string& udid, std::optional<bool> dark) {
    Args args{"simctl", "ui", udid, "appearance"};
    // Without a further word the tool reports the setting, with one it changes it, so an absent
    // value must stay absent.
    if (dark) args.push_back(*dark ? "dark" : "light");
    return args;
}

// For "de" the app receives -AppleLanguages (de) and -AppleLocale de_DE. The parentheses make the
// value a one-element array in property list notation. A running copy is ended first because an
// app picks its language when it starts.
Args launch(const std::string& udid, const std::string& bundle, const std::string& locale) {
    const auto [language, localeId] = appleLanguage(locale);
    return {"simctl", "launch",          "--terminate-running-process", udid,
            bundle,   "-AppleLanguages", "(" + language + ")",          "-AppleLocale",
            localeId};
}

Args terminate(const std::string& udid, const std::string& bundle) {
    return {"simctl", "terminate", udid, bundle};
}

Args screenshot(const std::string& udid, const std::string& path) {
    return {"simctl", "io", udid, "screenshot", "--type=png", path};
}

// appleLanguage looks up the whole locale here, case included: "en-GB" keeps its region in the
// language, while "de-DE" becomes plain "de" and shows its region only in the locale identifier.
const std::set<std::string>& regional() {
    static const std::set<std::string> table{"en-GB", "en-AU",  "en-CA", "en-IN",   "pt-BR",   "pt-PT",
                                             "es-MX", "es-419", "fr-CA", "zh-Hans", "zh-Hant", "zh-HK"};
    return table;
}

std::string defaultRegion(std::string_view language) {
    // std::less<> lets find take the string_view without building a string for it.
    static const std::map<std::string, std::string, std::less<>> table{
        {"en", "US"}, {"de", "DE"}, {"ja", "JP"}, {"fr", "FR"}, {"es", "ES"}, {"it", "IT"}, {"pt", "BR"},
        {"nl", "NL"}, {"sv", "SE"}, {"da", "DK"}, {"fi", "FI"}, {"pl", "PL"}, {"ru", "RU"}, {"uk", "UA"},
        {"ko", "KR"}, {"ar", "SA"}, {"he", "IL"}, {"th", "TH"}, {"vi", "VN"}, {"id", "ID"}, {"ms", "MY"},
        {"nb", "NO"}, {"no", "NO"}, {"tr", "TR"}, {"cs", "CZ"}, {"sk", "SK"}, {"hu", "HU"}, {"ro", "RO"},
        {"el", "GR"}, {"hr", "HR"}, {"ca", "ES"}, {"hi", "IN"}, {"zh", "CN"}};
    auto it = table.find(language);
    return it == table.end() ? std::string() : it->second;
}

namespace {

// Empty pieces are dropped: "a--b" gives a and b, and a text without anything but separators gives
// an empty list. Callers must check for that before they use front or back.
std::vector<std::string> pieces(std::string_view text, char separator) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start <= text.size()) {
        auto end = text.find(separator, start);
        if (end == std::string_view::npos) end = text.size();
        if (end > start) out.emplace_back(text.substr(start, end - start));
        // After the last piece this is one past the size, which ends the loop.
        start = end + 1;
    }
    return out;
}

// A run of digits from `at`, without its leading zeros.
std::string_view digitRun(std::string_view text, std::size_t& at) {
    const std::size_t start = at;
    while (at < text.size() && TextTools::isAsciiDigit(text[at])) ++at;
    // The caller's position has moved past the whole run, zeros included; only the returned view
    // is shortened. One zero is kept, so "000" equals "0".
    std::string_view run = text.substr(start, at - start);
    while (run.size() > 1 && run.front() == '0') run.remove_prefix(1);
    return run;
}

// Unicode case folding rather than ASCII lowering, so that "Ä" and "ä" also compare as equal.
std::string folded(std::string_view text) {
    icu::UnicodeString u =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    u.foldCase();
    std::string out;
    u.toUTF8String(out);
    return out;
}

// Null both for a missing key and for a value that is not a string, so callers treat the two
// alike.
const std::string* stringMember(const PlistValue& dict, const std::string& key) {
    const PlistValue* v = dict.member(key);
    return v ? v->string() : nullptr;
}

}  // namespace

// Zero does not mean identical texts: "shot01" and "shot1" compare as equal, because leading zeros
// are ignored.
int numericOrder(std::string_view a, std::string_view b) {
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (TextTools::isAsciiDigit(a[i]) && TextTools::isAsciiDigit(b[j])) {
            const std::string_view x = digitRun(a, i);
            const std::string_view y = digitRun(b, j);
            // Without leading zeros the longer run is the larger number, and runs of equal length
            // compare digit by digit. "iOS 9" comes before "iOS 10" because 1 digit is fewer than
            // 2. Nothing is converted to an integer, so long runs cannot overflow.
            if (x.size() != y.size()) return x.size() < y.size() ? -1 : 1;
            if (const int c = x.compare(y); c != 0) return c < 0 ? -1 : 1;
            // digitRun has already advanced both positions; stepping again would skip a character.
            continue;
        }
        // Unsigned values put the bytes of non-ASCII characters after ASCII, whether or not char
        // is signed on the platform.
        const auto ca = static_cast<unsigned char>(a[i]);
        const auto cb = static_cast<unsigned char>(b[j]);
        if (ca != cb) return ca < cb ? -1 : 1;
        ++i;
        ++j;
    }
    // One text is used up and all before was equal, so the one with something left comes later.
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    return 0;
}

int browserOrder(std::string_view a, std::string_view b) {
    if (const int c = numericOrder(folded(a), folded(b)); c != 0) return c;
    // Reached only when the folded names tie. It gives names that differ in case alone a fixed
    // order: "Demo" before "demo".
    return numericOrder(a, b);
}

std::string runtimeName(const std::string& identifier) {
    const auto parts = pieces(identifier, '.');
    if (parts.empty()) return identifier;
    const auto last = pieces(parts.back(), '-');
    // No version follows the name, so the last part is returned as it stands.
    if (last.size() < 2) return parts.back();
    std::string version;
    // Every piece after the first belongs to the version: "iOS-18-3-1" gives "iOS 18.3.1".
    for (std::size_t i = 1; i < last.size(); ++i) version += (i > 1 ? "." : "") + last[i];
    return last.front() + " " + version;
}

std::vector<SimDevice> parseDevices(std::string_view text) {
    // With exceptions turned off, a syntax error gives a discarded value, tested in the next line.
    const json root = json::parse(text, nullptr, false);
    if (root.is_discarded() || !root.is_object()) return {};
    const auto devices = root.find("devices");
    if (devices == root.end() || !devices->is_object()) return {};
    std::vector<SimDevice> out;
    for (const auto& [identifier, list] : devices->items()) {
        if (!list.is_array()) continue;
        // The keys of "devices" are runtime identifiers. The platform is tested on the readable
        // name, so "watchOS 11.0" is passed over with all its devices.
        const std::string runtime = runtimeName(identifier);
        if (!runtime.starts_with("iOS")) continue;
        for (const json& item : list) {
            if (!item.is_object()) continue;
            const auto udid = item.find("udid");
            const auto name = item.find("name");
            // A device cannot be addressed without its udid or shown without its name; the
            // remaining fields have fallbacks.
            if (udid == item.end() || !udid->is_string() || name == item.end() || !name->is_string())
                continue;
            SimDevice device;
            device.udid = udid->get<std::string>();
            device.name = name->get<std::string>();
            const auto state = item.find("state");
            // A missing state counts as shut down, so booted() is false for it.
            device.state = state != item.end() && state->is_string() ? state->get<std::string>() : "Shutdown";
            device.runtime = runtime;
            const auto type = item.find("deviceTypeIdentifier");
            device.deviceType = type != item.end() && type->is_string() ? type->get<std::string>() : "";
            const auto available = item.find("isAvailable");
            // A device is dropped only when the answer says outright that it is unavailable.
            device.available =
                available != item.end() && available->is_boolean() ? available->get<bool>() : true;
            if (device.available) out.push_back(std::move(device));
        }
    }
    // The sort is stable, so devices equal in all three respects keep their order. The runtime
    // comparison is reversed to put "iOS 18.0" before "iOS 9.3".
    std::stable_sort(out.begin(), out.end(), [](const SimDevice& a, const SimDevice& b) {
        if (a.booted() != b.booted()) return a.booted();
        if (const int c = numericOrder(a.runtime, b.runtime); c != 0) return c > 0;
        return browserOrder(a.name, b.name) < 0;
    });
    return out;
}

std::vector<SimApp> parseApps(std::string_view text) {
    const auto root = PropertyList::read(text);
    if (!root || !root->dict()) return {};
    std::vector<SimApp> out;
    for (const auto& [bundleId, entry] : *root->dict()) {
        if (!entry.dict()) continue;
        // An entry that states no type is kept; only a stated type other than "User" excludes it.
        if (const std::string* type = stringMember(entry, "ApplicationType"); type && *type != "User")
            continue;
        SimApp app;
        app.bundleId = bundleId;
        // The display name is preferred, then the bundle name; the bundle id ends the chain
        // because every entry has one as its key.
        if (const std::string* display = stringMember(entry, "CFBundleDisplayName"))
            app.name = *display;
        else if (const std::string* name = stringMember(entry, "CFBundleName"))
            app.name = *name;
        else
            app.name = bundleId;
        if (const std::string* path = stringMember(entry, "Path")) app.path = *path;
        out.push_back(std::move(app));
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const SimApp& a, const SimApp& b) { return browserOrder(a.name, b.name) < 0; });
    return out;
}

namespace {

std::optional<std::string> readBounded(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    // One byte more than the limit is requested, so a file of exactly maxBytes passes and a longer
    // one is refused without being read whole. A shorter file sets the stream's fail state, which
    // is why gcount decides.
    std::string bytes(PropertyList::maxBytes + 1, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    if (bytes.size() > PropertyList::maxBytes) return std::nullopt;
    return bytes;
}

}  // namespace

std::vector<std::string> appLanguages(const std::filesystem::path& appPath) {
    if (auto bytes = readBounded(appPath / "Info.plist")) {
        if (auto root = PropertyList::read(*bytes)) {
            // The declared list counts only if it is not empty and holds nothing but strings;
            // otherwise the folders decide. Its order is kept, whereas folder names are sorted.
            const PlistValue* list = root->member("CFBundleLocalizations");
            if (list && list->array() && !list->array()->empty() &&
                std::all_of(list->array()->begin(), list->array()->end(),
                            [](const PlistValue& v) { return v.string() != nullptr; })) {
                std::vector<std::string> out;
                for (const PlistValue& v : *list->array()) out.push_back(*v.string());
                return out;
            }
        }
    }
    std::error_code error;
    std::filesystem::directory_iterator entries(appPath, error);
    if (error) return {};
    std::vector<std::string> out;
    // Stepping with an error code does not throw; a failure midway ends the walk and keeps the
    // names found so far.
    for (; entries != std::filesystem::directory_iterator(); entries.increment(error)) {
        if (error) break;
        const std::string name = entries->path().filename().string();
        // ".lproj" has 6 characters, so "de.lproj" gives "de" and a folder named just ".lproj" is
        // left out.
        if (name.size() > 6 && name.ends_with(".lproj") && name != "Base.lproj")
            out.push_back(name.substr(0, name.size() - 6));
    }
    // A directory is listed in no particular order; sorting makes the result repeatable.
    std::sort(out.begin(), out.end());
    return out;
}

std::pair<std::string, std::string> appleLanguage(const std::string& locale) {
    // Locales the general rule would get wrong. "es-419" has no two-letter region, so it would
    // fall back to Spain and come out as "es-ES" and "es_ES".
    static const std::map<std::string, std::pair<std::string, std::string>> fixed{
        {"zh-Hans", {"zh-Hans", "zh_CN"}},
        {"zh-Hant", {"zh-Hant", "zh_TW"}},
        {"zh-HK", {"zh-HK", "zh_HK"}},
        {"es-419", {"es-419", "es_MX"}}};
    const auto parts = pieces(locale, '-');
    // An empty locale is treated as English and ends as "en" and "en_US".
    const std::string base = parts.empty() ? "en" : asciiLower(parts.front());
    if (auto it = fixed.find(locale); it != fixed.end()) return it->second;
    std::string region;
    // Only a two-letter second part is taken as a region. Failing that, the table decides, and a
    // language unknown to it repeats its own code in capitals: "xx" gives "xx_XX".
    if (parts.size() >= 2 && parts[1].size() == 2)
        region = asciiUpper(parts[1]);
    else if (std::string known = defaultRegion(base); !known.empty())
        region = known;
    else
        region = asciiUpper(base);
    // "pt-BR" gives "pt-BR" and "pt_BR"; "ja" gives "ja" and "ja_JP".
    const std::string language = regional().contains(locale) ? base + "-" + region : base;
    return {language, base + "_" + region};
}

// The region does not have to agree: "fr-CA" is supported by an app that lists "fr" or "fr-FR".
// Requiring a hyphen or underscore after the base keeps "fi" from matching "fil". "English" is the
// older folder name for that language.
bool supports(const std::vector<std::string>& languages, const std::string& locale) {
    const std::string language = appleLanguage(locale).first;
    const auto parts = pieces(language, '-');
    const std::string base = parts.empty() ? language : parts.front();
    return std::any_of(languages.begin(), languages.end(), [&](const std::string& entry) {
        return entry == language || entry == base || entry.starts_with(base + "-") ||
               entry.starts_with(base + "_") || (entry == "English" && base == "en");
    });
}

bool bundleValid(std::string_view bundleId) {
    if (bundleId.size() < 3 || bundleId.size() > 155) return false;
    // Explicit ranges, since the C library's isalnum depends on the process locale.
    auto alnum = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || TextTools::isAsciiDigit(c);
    };
    if (!alnum(bundleId.front())) return false;
    return std::all_of(bundleId.begin(), bundleId.end(),
                       [&](char c) { return alnum(c) || c == '.' || c == '-'; });
}

}  // namespace stillbrook::Simctl
