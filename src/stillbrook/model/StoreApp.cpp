#include "stillbrook/model/StoreApp.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>

#include "stillbrook/model/JSON.h"
#include "stillbrook/model/private/Codec.h"

namespace stillbrook {

using codec::json;
using codec::put;

json StoreApp::toJson() const {
    json j = json::object();
    put(j, "id", id);
    put(j, "name", name);
    put(j, "subtitle", subtitle);
    put(j, "developer", developer);
    put(j, "ratingCount", ratingCount);
    put(j, "rating", rating);
    put(j, "iconURL", iconURL);
    put(j, "genre", genre);
    put(j, "bundleId", bundleId);
    put(j, "url", url);
    put(j, "installs", installs);
    return j;
}

std::optional<StoreApp> StoreApp::fromJson(const json& j) {
    codec::FieldReader r(j);
    StoreApp app;
    r.required("id", app.id);
    r.required("name", app.name);
    r.optional("subtitle", app.subtitle);
    r.optional("developer", app.developer);
    r.required("ratingCount", app.ratingCount);
    r.optional("rating", app.rating);
    r.optional("iconURL", app.iconURL);
    r.optional("genre", app.genre);
    r.optional("bundleId", app.bundleId);
    r.optional("url", app.url);
    r.optional("installs", app.installs);
    if (!r.ok()) return std::nullopt;
    return app;
}

json StoreApp::listToJson(const std::vector<StoreApp>& apps) {
    return JSON::toTree(apps);
}

std::optional<std::vector<StoreApp>> StoreApp::listFromJson(const json& j) {
    return JSON::fromTree<std::vector<StoreApp>>(j);
}

namespace {

// The text members of an app in the order of its list text (keys in
// ascending byte order, as the tree writer orders them), each key with a
// leading comma; an absent value is left out.
struct TextMember {
    std::string_view key;
    const std::string* value;
};

std::array<TextMember, 7> leadingTexts(const StoreApp& app) {
    auto maybe = [](const std::optional<std::string>& v) { return v ? &*v : nullptr; };
    return {{{",\"bundleId\":", maybe(app.bundleId)},
             {",\"developer\":", maybe(app.developer)},
             {",\"genre\":", maybe(app.genre)},
             {",\"iconURL\":", maybe(app.iconURL)},
             {",\"id\":", &app.id},
             {",\"installs\":", maybe(app.installs)},
             {",\"name\":", &app.name}}};
}

std::array<TextMember, 2> trailingTexts(const StoreApp& app) {
    auto maybe = [](const std::optional<std::string>& v) { return v ? &*v : nullptr; };
    return {{{",\"subtitle\":", maybe(app.subtitle)}, {",\"url\":", maybe(app.url)}}};
}

// Writes into a buffer already large enough.
struct Cursor {
    char* at;
    void put(std::string_view text) {
        std::memcpy(at, text.data(), text.size());
        at += text.size();
    }
    void put(char c) { *at++ = c; }
    // `,"key":"value"`, without the comma for an object's first member.
    void member(const TextMember& m, bool& first) {
        put(first ? m.key.substr(1) : m.key);
        first = false;
        put('"');
        put(*m.value);
        put('"');
    }
};

// Room for the numbers of one app: both keys, the shortest text of a double
// and a 32-bit integer's digits, with margin.
constexpr std::size_t numberRoom = 80;

// The general writer, for lists with a text that needs escaping or mending.
std::string escapedListText(const std::vector<StoreApp>& apps) {
    std::string out = "[";
    for (const auto& app : apps) {
        if (out.size() > 1) out += ',';
        out += '{';
        bool first = true;
        auto write = [&](const TextMember& m) {
            if (!m.value) return true;
            out.append(first ? m.key.substr(1) : m.key);
            first = false;
            return JSON::appendString(out, *m.value);
        };
        for (const auto& m : leadingTexts(app))
            if (!write(m)) return "null";
        if (app.rating) {
            out.append(first ? "\"rating\":" : ",\"rating\":");
            if (!JSON::appendNumber(out, *app.rating)) return "null";
        }
        out.append(",\"ratingCount\":");
        out.append(std::to_string(app.ratingCount));
        first = false;
        for (const auto& m : trailingTexts(app))
            if (!write(m)) return "null";
        out += '}';
    }
    out += ']';
    return out;
}

}  // namespace

// Saved with every reading, so written straight into one buffer of the size
// the texts need when every text stands as it is (the usual case).
std::string StoreApp::listText(const std::vector<StoreApp>& apps) {
    std::size_t room = 2;
    for (const auto& app : apps) {
        room += 3 + numberRoom;
        for (const auto& m : leadingTexts(app)) {
            if (!m.value) continue;
            if (!JSON::standsAsIs(*m.value)) return escapedListText(apps);
            room += m.key.size() + m.value->size() + 2;
        }
        for (const auto& m : trailingTexts(app)) {
            if (!m.value) continue;
            if (!JSON::standsAsIs(*m.value)) return escapedListText(apps);
            room += m.key.size() + m.value->size() + 2;
        }
    }
    std::string out(room, '\0');
    Cursor cursor{out.data()};
    cursor.put('[');
    std::string number;
    for (std::size_t i = 0; i < apps.size(); ++i) {
        const StoreApp& app = apps[i];
        if (i > 0) cursor.put(',');
        cursor.put('{');
        bool first = true;
        for (const auto& m : leadingTexts(app))
            if (m.value) cursor.member(m, first);
        if (app.rating) {
            number.clear();
            if (!JSON::appendNumber(number, *app.rating)) return "null";
            cursor.put(first ? "\"rating\":" : ",\"rating\":");
            cursor.put(number);
        }
        cursor.put(",\"ratingCount\":");
        char digits[16];
        auto written = std::to_chars(digits, digits + sizeof digits, app.ratingCount);
        cursor.put(std::string_view(digits, static_cast<std::size_t>(written.ptr - digits)));
        first = false;
        for (const auto& m : trailingTexts(app))
            if (m.value) cursor.member(m, first);
        cursor.put('}');
    }
    cursor.put(']');
    out.resize(static_cast<std::size_t>(cursor.at - out.data()));
    return out;
}

namespace {

// Reads the list text in the one form listText writes it: no spaces, members
// in listText's order, texts that stand as they are, plain decimal numbers.
// Building the general tree first was most of the cost of reading a board.
// Whatever is not that form gives nothing, and the caller reads it through
// the general decoder instead, so both readers always agree.
class PlainListReader {
public:
    explicit PlainListReader(std::string_view text) : text_(text) {}

    std::optional<std::vector<StoreApp>> read() {
        std::vector<StoreApp> apps;
        // Room for every object the text can hold, taken at once: a board
        // holds tens of thousands of these lists, and growing them step by
        // step cost both time and half again their memory.
        apps.reserve(std::size_t(std::count(text_.begin(), text_.end(), '{')));
        if (!eat('[')) return std::nullopt;
        if (eat(']')) return at_ == text_.size() ? std::optional(std::move(apps)) : std::nullopt;
        do {
            auto app = readApp();
            if (!app) return std::nullopt;
            apps.push_back(std::move(*app));
        } while (eat(','));
        if (!eat(']') || at_ != text_.size()) return std::nullopt;
        return apps;
    }

private:
    // The members in listText's order (ascending bytes, as the tree writer
    // orders keys); each may appear once, in this order.
    enum Member {
        bundleId,
        developer,
        genre,
        iconURL,
        id,
        installs,
        name,
        rating,
        ratingCount,
        subtitle,
        url,
        none
    };
    static constexpr std::array<std::string_view, none> keys{"bundleId",    "developer", "genre", "iconURL",
                                                             "id",          "installs",  "name",  "rating",
                                                             "ratingCount", "subtitle",  "url"};

    std::optional<StoreApp> readApp() {
        if (!eat('{')) return std::nullopt;
        StoreApp app;
        bool hasId = false, hasName = false, hasCount = false;
        int last = -1;
        do {
            auto key = readText();
            if (!key || !eat(':')) return std::nullopt;
            int member = last + 1;
            while (member < none && keys[std::size_t(member)] != *key) ++member;
            if (member == none) return std::nullopt;  // unknown, repeated or out of order
            last = member;
            if (member == rating) {
                auto value = readNumber(true);
                if (!value) return std::nullopt;
                app.rating = *value;
                continue;
            }
            if (member == ratingCount) {
                auto value = readNumber(false);
                if (!value) return std::nullopt;
                app.ratingCount = int(*value);
                hasCount = true;
                continue;
            }
            auto value = readText();
            if (!value) return std::nullopt;
            std::string textValue(*value);
            switch (member) {
                case bundleId:
                    app.bundleId = std::move(textValue);
                    break;
                case developer:
                    app.developer = std::move(textValue);
                    break;
                case genre:
                    app.genre = std::move(textValue);
                    break;
                case iconURL:
                    app.iconURL = std::move(textValue);
                    break;
                case id:
                    app.id = std::move(textValue), hasId = true;
                    break;
                case installs:
                    app.installs = std::move(textValue);
                    break;
                case name:
                    app.name = std::move(textValue), hasName = true;
                    break;
                case subtitle:
                    app.subtitle = std::move(textValue);
                    break;
                default:
                    app.url = std::move(textValue);
                    break;
            }
        } while (eat(','));
        if (!eat('}') || !hasId || !hasName || !hasCount) return std::nullopt;
        return app;
    }

    // A quoted text whose bytes are its value: no escape, no control
    // character, valid UTF-8.
    std::optional<std::string_view> readText() {
        if (!eat('"')) return std::nullopt;
        std::size_t end = text_.find('"', at_);
        if (end == std::string_view::npos) return std::nullopt;
        std::string_view value = text_.substr(at_, end - at_);
        if (!JSON::standsAsIs(value)) return std::nullopt;
        at_ = end + 1;
        return value;
    }

    // An integer of at most nine digits (within a rating count's range), or
    // with a fraction when a real is wanted; no exponent, no leading zero.
    // Such a number reads the same through from_chars as through the
    // general parser.
    std::optional<double> readNumber(bool real) {
        std::size_t start = at_;
        eat('-');
        std::size_t digits = at_;
        while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') ++at_;
        std::size_t count = at_ - digits;
        if (count == 0 || count > 9 || (count > 1 && text_[digits] == '0')) return std::nullopt;
        if (text_[digits] == '0' && digits > start) return std::nullopt;  // -0
        if (real && eat('.')) {
            std::size_t fraction = at_;
            while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') ++at_;
            if (at_ == fraction) return std::nullopt;
        }
        double value = 0;
        auto [end, error] = std::from_chars(text_.data() + start, text_.data() + at_, value);
        if (error != std::errc() || end != text_.data() + at_) return std::nullopt;
        return value;
    }

    bool eat(char c) {
        if (at_ >= text_.size() || text_[at_] != c) return false;
        ++at_;
        return true;
    }

    std::string_view text_;
    std::size_t at_ = 0;
};

}  // namespace

std::optional<std::vector<std::uint32_t>> StoreAppPool::list(std::string_view text, std::size_t first) {
    auto apps = StoreApp::listFromText(text);
    if (!apps) return std::nullopt;
    if (apps->size() > first) apps->resize(first);
    std::vector<std::uint32_t> out;
    out.reserve(apps->size());
    for (auto& app : *apps) {
        auto& sameId = byId_[app.id];
        auto known =
            std::find_if(sameId.begin(), sameId.end(), [&](std::uint32_t i) { return apps_[i] == app; });
        if (known != sameId.end()) {
            out.push_back(*known);
            continue;
        }
        sameId.push_back(static_cast<std::uint32_t>(apps_.size()));
        out.push_back(sameId.back());
        apps_.push_back(std::move(app));
    }
    return out;
}

std::optional<std::vector<StoreApp>> StoreApp::listFromText(std::string_view text) {
    if (auto plain = PlainListReader(text).read()) return plain;
    return JSON::decode<std::vector<StoreApp>>(text);
}

}  // namespace stillbrook

std::size_t std::hash<stillbrook::StoreApp>::operator()(const stillbrook::StoreApp& a) const noexcept {
    return stillbrook::codec::hashFields(a.id, a.name, a.subtitle, a.developer, a.ratingCount, a.rating,
                                         a.iconURL, a.genre, a.bundleId, a.url, a.installs);
}
