#include "stillbrook/model/StoreApp.h"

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

// Appends `,"key":value` (no comma for the first member); false when the
// value cannot be written.
bool member(std::string& out, bool& first, std::string_view quotedKey, std::string_view value) {
    if (!first) out += ',';
    first = false;
    out.append(quotedKey);
    return JSON::appendString(out, value);
}

bool member(std::string& out, bool& first, std::string_view quotedKey, const std::optional<std::string>& value) {
    return !value || member(out, first, quotedKey, std::string_view(*value));
}

}  // namespace

std::string StoreApp::listText(const std::vector<StoreApp>& apps) {
    std::string out = "[";
    out.reserve(apps.size() * 400);
    for (const auto& app : apps) {
        if (out.size() > 1) out += ',';
        out += '{';
        bool first = true;
        // Keys in ascending byte order, as the tree writer orders them.
        bool ok = member(out, first, "\"bundleId\":", app.bundleId) &&
                  member(out, first, "\"developer\":", app.developer) && member(out, first, "\"genre\":", app.genre) &&
                  member(out, first, "\"iconURL\":", app.iconURL) &&
                  member(out, first, "\"id\":", std::string_view(app.id)) &&
                  member(out, first, "\"installs\":", app.installs) &&
                  member(out, first, "\"name\":", std::string_view(app.name));
        if (ok && app.rating) {
            out.append(",\"rating\":");
            ok = JSON::appendNumber(out, *app.rating);
        }
        if (!ok) return "null";
        out.append(",\"ratingCount\":");
        out.append(std::to_string(app.ratingCount));
        first = false;
        if (!member(out, first, "\"subtitle\":", app.subtitle) || !member(out, first, "\"url\":", app.url))
            return "null";
        out += '}';
    }
    out += ']';
    return out;
}

}  // namespace stillbrook

std::size_t std::hash<stillbrook::StoreApp>::operator()(const stillbrook::StoreApp& a) const noexcept {
    return stillbrook::codec::hashFields(a.id, a.name, a.subtitle, a.developer, a.ratingCount, a.rating,
                                         a.iconURL, a.genre, a.bundleId, a.url, a.installs);
}
