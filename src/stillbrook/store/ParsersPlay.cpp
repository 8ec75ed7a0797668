// Readers of the Google Play web pages. The pages carry their data three
// ways, each a fallback for the others: script blocks handed to
// AF_initDataCallback, plain links to details pages, and on the details page a
// JSON-LD block plus the og:title meta tag.
#include <cctype>
#include <charconv>
#include <climits>
#include <cstdlib>

#include <nlohmann/json.hpp>

#include "stillbrook/model/JSON.h"
#include "stillbrook/model/TextTools.h"
#include "stillbrook/store/Hosts.h"
#include "stillbrook/store/Parsers.h"
#include "stillbrook/store/StoreError.h"
#include "stillbrook/store/private/ParsersDetail.h"

namespace stillbrook::Parsers {

using nlohmann::json;
using namespace detail;

namespace {

constexpr std::string_view kSearchBlock = "AF_initDataCallback({key: 'ds:4'";
constexpr std::string_view kAnyBlock = "AF_initDataCallback(";
constexpr std::string_view kRealPage = "AF_initDataCallback";
constexpr std::string_view kDataStart = "data:";
constexpr std::string_view kDataEnd = ", sideChannel:";
constexpr std::string_view kDetailsLink = "/store/apps/details?id=";
constexpr std::string_view kJsonLd = R"(<script type="application/ld+json")";
constexpr std::string_view kOgTitle = R"(<meta property="og:title" content=")";
constexpr std::string_view kTitleSuffix = " - Apps on Google Play";
constexpr std::string_view kConsentText = "Before you continue to Google";
constexpr size_t kMaxPackageLength = 159;
// Google's and YouTube's cookie-consent services; a page naming either
// without any Play page data is the consent interstitial.
constexpr std::string_view kGoogleConsentHost = "consent.google.com";
constexpr std::string_view kYouTubeConsentHost = "consent.youtube.com";

using TextTools::contains;

// The first two labels of a host name ("consent.google.com" -> "consent.google").
std::string_view firstTwoLabels(std::string_view host) {
    size_t first = host.find('.');
    if (first == std::string_view::npos) return host;
    size_t second = host.find('.', first + 1);
    return second == std::string_view::npos ? host : host.substr(0, second);
}

// Package references of the ds:4 block: ["<package>",7].
std::vector<std::string> dataPackages(std::string_view html) {
    std::vector<std::string> out;
    size_t at = html.find(kSearchBlock);
    if (at == std::string_view::npos) return out;
    size_t start = at + kSearchBlock.size();
    size_t end = html.find(kAnyBlock, start);
    std::string_view block =
        html.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    std::set<std::string> taken;
    size_t pos = 0;
    while ((pos = block.find("[\"", pos)) != std::string_view::npos) {
        size_t nameStart = pos + 2;
        pos = nameStart;  // resume right after the bracket and quote
        size_t close = block.find('"', nameStart);
        std::string_view candidate = block.substr(
            nameStart, close == std::string_view::npos ? std::string_view::npos : close - nameStart);
        if (close == std::string_view::npos) continue;
        if (block.substr(close + 1, 3) != ",7]") continue;
        if (!contains(candidate, ".") || contains(candidate, " ") || candidate.size() > kMaxPackageLength)
            continue;
        std::string name(candidate);
        if (taken.insert(name).second) out.push_back(std::move(name));
    }
    return out;
}

// Packages of the details links, in page order. One pass: the end of a link
// found once serves every later link that starts before it, so a page of
// links without a closing quote is not scanned again for each of them; and
// only a text of the package-name form is kept, never the rest of a page.
std::vector<std::string> linkPackages(std::string_view html) {
    std::vector<std::string> out;
    std::set<std::string, std::less<>> taken;
    size_t pos = 0;
    size_t end = 0;  // the first terminator at or after the last start
    bool endKnown = false;
    while ((pos = html.find(kDetailsLink, pos)) != std::string_view::npos) {
        size_t start = pos + kDetailsLink.size();
        pos = start;
        if (!endKnown || (end != std::string_view::npos && end < start)) {
            end = html.find_first_of("\"&'", start);
            endKnown = true;
        }
        std::string_view name =
            html.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (name.size() > kMaxPackageLength || !isPackageName(name)) continue;
        if (taken.insert(std::string(name)).second) out.emplace_back(name);
    }
    return out;
}

// An app entry of the ds:4 data: an array of at least 16 elements whose first
// element is [package, 7].
const json* entryPackage(const json& value) {
    if (!value.is_array() || value.size() < 16) return nullptr;
    const json& head = value[0];
    if (!head.is_array() || head.size() != 2 || !head[0].is_string()) return nullptr;
    if (!head[1].is_number_integer() || head[1].get<int64_t>() != 7) return nullptr;
    return &head[0];
}

StoreApp appFromEntry(const json& entry, const std::string& package) {
    StoreApp app = barePlayApp(package);
    app.name = entry[3].get<std::string>();
    app.iconURL = std::nullopt;
    if (const json& a = entry[1]; a.is_array() && a.size() >= 4) {
        if (const json& b = a[3]; b.is_array() && b.size() >= 3 && b[2].is_string())
            app.iconURL = b[2].get<std::string>();
    }
    if (const json& r = entry[4]; r.is_array() && r.size() >= 2 && r[1].is_number())
        app.rating = r[1].get<double>();
    if (entry[5].is_string()) app.genre = entry[5].get<std::string>();
    if (entry[14].is_string()) app.developer = entry[14].get<std::string>();
    if (entry[15].is_string() && !entry[15].get_ref<const std::string&>().empty())
        app.installs = entry[15].get<std::string>();
    return app;
}

std::map<std::string, StoreApp> dataApps(std::string_view html) {
    std::map<std::string, StoreApp> byId;
    size_t block = html.find(kSearchBlock);
    if (block == std::string_view::npos) return byId;
    size_t dataAt = html.find(kDataStart, block + kSearchBlock.size());
    if (dataAt == std::string_view::npos) return byId;
    size_t start = dataAt + kDataStart.size();
    size_t end = html.find(kDataEnd, start);
    if (end == std::string_view::npos) return byId;
    std::optional<json> parsed = JSON::parseOutside(html.substr(start, end - start));
    if (!parsed) return byId;
    const json& root = *parsed;

    // Depth first in document order with an explicit stack, so that deeply
    // nested page data cannot exhaust the call stack.
    std::vector<const json*> stack{&root};
    while (!stack.empty()) {
        const json* value = stack.back();
        stack.pop_back();
        if (!value->is_array()) continue;
        if (const json* package = entryPackage(*value)) {
            const std::string& name = package->get_ref<const std::string&>();
            if (byId.count(name) || !(*value)[3].is_string()) continue;
            byId.emplace(name, appFromEntry(*value, name));
            continue;
        }
        for (auto it = value->rbegin(); it != value->rend(); ++it) stack.push_back(&*it);
    }
    return byId;
}

// "GAME_PUZZLE" -> "Game Puzzle": underscores to spaces, then each word with
// an upper-case first letter and the rest lower-case.
std::string categoryName(std::string text) {
    for (char& c : text)
        if (c == '_') c = ' ';
    bool wordStart = true;
    for (char& c : text) {
        if (TextTools::isAsciiWhitespace(c)) {
            wordStart = true;
            continue;
        }
        if (static_cast<unsigned char>(c) < 0x80) c = wordStart ? std::toupper(c) : std::tolower(c);
        wordStart = false;
    }
    return text;
}

// The text form of a JSON value, as the platform prints it.
std::optional<std::string> textForm(const json& value) {
    if (value.is_string()) return value.get<std::string>();
    if (value.is_number_integer()) return value.dump();
    if (value.is_number_float()) {
        // A whole number reads as its digits (1234.0 -> "1234"), as the
        // platform's number prints it; other numbers in their shortest form.
        if (auto whole = integer(&value)) return std::to_string(*whole);
        return value.dump();
    }
    if (value.is_boolean()) return value.get<bool>() ? "1" : "0";
    return std::nullopt;
}

std::optional<int64_t> decimalInteger(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    int64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::optional<double> decimalNumber(const std::string& text) {
    if (text.empty() || TextTools::isAsciiWhitespace(text.front())) return std::nullopt;
    char* end = nullptr;
    double value = std::strtod(text.c_str(), &end);
    if (end != text.c_str() + text.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

void applySoftwareApplication(StoreApp& app, const json& object, int64_t& ratingCount) {
    if (auto name = text(object, "name"); name && !name->empty()) app.name = *name;
    if (const json* author = detail::object(object, "author")) app.developer = text(*author, "name");
    app.iconURL = text(object, "image");
    if (auto category = text(object, "applicationCategory")) app.genre = categoryName(*category);
    ratingCount = 0;
    if (const json* rating = detail::object(object, "aggregateRating")) {
        if (const json* count = member(*rating, "ratingCount"))
            if (auto form = textForm(*count)) ratingCount = clampCount(decimalInteger(*form).value_or(0));
        if (const json* value = member(*rating, "ratingValue"))
            if (auto form = textForm(*value)) app.rating = decimalNumber(*form);
    }
    app.ratingCount = static_cast<int>(ratingCount);
}

std::optional<json> firstSoftwareApplication(std::string_view html) {
    size_t pos = 0;
    while (true) {
        size_t open = html.find(kJsonLd, pos);
        if (open == std::string_view::npos) return std::nullopt;
        size_t gt = html.find('>', open + kJsonLd.size());
        if (gt == std::string_view::npos) return std::nullopt;
        size_t end = html.find("</script>", gt + 1);
        if (end == std::string_view::npos) return std::nullopt;
        pos = end + 9;
        std::optional<json> doc = JSON::parseOutside(html.substr(gt + 1, end - gt - 1));
        if (!doc || !doc->is_object()) continue;
        if (text(*doc, "@type") != std::optional<std::string>("SoftwareApplication")) continue;
        return doc;
    }
}

// Matches the rating histogram of a details page and returns its total, the
// same as the pattern
//   \[\["\d[.,]\d",[0-9.]+\],\[null,(?:\["[^"]*",\d+\],?){5}\],\["[^"]*",(\d+)\]
// written out by hand: every step is deterministic, so one forward pass per
// candidate position decides it without backtracking or deep recursion.
class HistogramMatcher {
public:
    explicit HistogramMatcher(std::string_view text) : t_(text) {}

    // Group 1 of the first match, absent when there is none.
    std::optional<std::string_view> firstMatch() const {
        size_t pos = 0;
        while ((pos = t_.find("[[\"", pos)) != std::string_view::npos) {
            if (auto group = matchAt(pos)) return group;
            ++pos;
        }
        return std::nullopt;
    }

private:
    std::optional<std::string_view> matchAt(size_t i) const {
        if (!lit(i, "[[\"")) return std::nullopt;
        if (!digit(i) || !charIn(i, ".,") || !digit(i) || !lit(i, "\",")) return std::nullopt;
        if (!span(i, [](char c) { return TextTools::isAsciiDigit(c) || c == '.'; }) || !lit(i, "],[null,"))
            return std::nullopt;
        for (int n = 0; n < 5; ++n) {
            if (!lit(i, "[\"") || !skipToQuote(i) || !lit(i, "\",") || !span(i, TextTools::isAsciiDigit) ||
                !lit(i, "]"))
                return std::nullopt;
            if (i < t_.size() && t_[i] == ',') ++i;
        }
        if (!lit(i, "],[\"") || !skipToQuote(i) || !lit(i, "\",")) return std::nullopt;
        size_t groupStart = i;
        if (!span(i, TextTools::isAsciiDigit)) return std::nullopt;
        size_t groupEnd = i;
        if (!lit(i, "]")) return std::nullopt;
        return t_.substr(groupStart, groupEnd - groupStart);
    }

    bool lit(size_t& i, std::string_view s) const {
        if (t_.substr(i, s.size()) != s) return false;
        i += s.size();
        return true;
    }
    bool digit(size_t& i) const {
        if (i >= t_.size() || !TextTools::isAsciiDigit(t_[i])) return false;
        ++i;
        return true;
    }
    bool charIn(size_t& i, std::string_view set) const {
        if (i >= t_.size() || set.find(t_[i]) == std::string_view::npos) return false;
        ++i;
        return true;
    }
    template <class Pred>
    bool span(size_t& i, Pred pred) const {
        size_t start = i;
        while (i < t_.size() && pred(t_[i])) ++i;
        return i > start;
    }
    bool skipToQuote(size_t& i) const {
        size_t quote = t_.find('"', i);
        if (quote == std::string_view::npos) return false;
        i = quote;
        return true;
    }

    std::string_view t_;
};

}  // namespace

bool isPackageName(std::string_view name) {
    auto word = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    };
    int parts = 0;
    size_t partLength = 0;
    for (char c : name) {
        if (c == '.') {
            if (partLength == 0) return false;
            ++parts;
            partLength = 0;
        } else if (word(c)) {
            ++partLength;
        } else {
            return false;
        }
    }
    if (partLength == 0) return false;
    return parts + 1 >= 2;
}

StoreApp barePlayApp(const std::string& package) {
    StoreApp app;
    app.id = package;
    app.name = package;
    app.ratingCount = 0;
    app.bundleId = package;
    app.url = Hosts::current().googlePlay + std::string(kDetailsLink) + package;
    return app;
}

bool isConsentWall(std::string_view html) {
    if (contains(html, kRealPage)) return false;
    return contains(html, firstTwoLabels(kGoogleConsentHost)) ||
           contains(html, firstTwoLabels(kYouTubeConsentHost)) || contains(html, kConsentText);
}

PlayPackages playSearch(std::string_view html) {
    std::vector<std::string> data = dataPackages(html);
    std::vector<std::string> links = linkPackages(html);
    if (!data.empty()) return {std::move(data), links.empty() ? "data" : "data+href"};
    if (!links.empty()) return {std::move(links), "href"};
    return {{}, "none"};
}

PlayPackages playSearchChecked(std::string_view html) {
    if (isConsentWall(html)) throw StoreError::consentWall();
    PlayPackages found = playSearch(html);
    if (!found.packages.empty()) return found;
    if (contains(html, kRealPage)) return found;
    throw StoreError::pageChanged("Google Play search page");
}

PlayApps playSearchApps(std::string_view html) {
    PlayPackages found = playSearch(html);
    std::map<std::string, StoreApp> byId = dataApps(html);
    PlayApps out;
    out.apps.reserve(found.packages.size());
    for (const std::string& package : found.packages) {
        auto it = byId.find(package);
        out.apps.push_back(it != byId.end() ? it->second : barePlayApp(package));
    }
    out.parsed = found.parsed + (byId.empty() ? "" : "+details");
    return out;
}

std::optional<StoreApp> playDetails(std::string_view html, const std::string& package) {
    StoreApp app = barePlayApp(package);
    std::optional<json> software = firstSoftwareApplication(html);
    int64_t ldCount = 0;
    if (software) {
        applySoftwareApplication(app, *software, ldCount);
        if (ldCount > 0) return app;
    }
    if (auto group = HistogramMatcher(html).firstMatch()) {
        app.ratingCount = clampCount(decimalInteger(*group).value_or(0));
        return app;
    }
    if (software) return app;

    size_t at = html.find(kOgTitle);
    if (at == std::string_view::npos) return std::nullopt;
    size_t start = at + kOgTitle.size();
    size_t end = html.find('"', start);
    std::string title(
        html.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    replaceAll(title, kTitleSuffix, "");
    if (title.empty()) return std::nullopt;
    app.name = title;
    return app;
}

}  // namespace stillbrook::Parsers
