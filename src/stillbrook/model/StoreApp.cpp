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

}  // namespace stillbrook

std::size_t std::hash<stillbrook::StoreApp>::operator()(const stillbrook::StoreApp& a) const noexcept {
    return stillbrook::codec::hashFields(a.id, a.name, a.subtitle, a.developer, a.ratingCount, a.rating,
                                         a.iconURL, a.genre, a.bundleId, a.url, a.installs);
}
