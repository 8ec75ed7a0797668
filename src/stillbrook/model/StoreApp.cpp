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

// One member: a comma unless it is the first, the key, the value.
class Members {
public:
    explicit Members(std::string& out) : out_(out) {}
    bool text(std::string_view key, const std::optional<std::string>& value) {
        return !value || (start(key) && JSON::appendString(out_, *value));
    }
    bool number(std::string_view key, const std::optional<double>& value) {
        return !value || (start(key) && JSON::appendNumber(out_, *value));
    }
    bool integer(std::string_view key, long long value) {
        start(key);
        out_ += std::to_string(value);
        return true;
    }

private:
    bool start(std::string_view key) {
        if (!first_) out_ += ',';
        first_ = false;
        bool ok = JSON::appendString(out_, key);
        out_ += ':';
        return ok;
    }
    std::string& out_;
    bool first_ = true;
};

}  // namespace

std::string StoreApp::listText(const std::vector<StoreApp>& apps) {
    std::string out = "[";
    for (const auto& app : apps) {
        if (out.size() > 1) out += ',';
        out += '{';
        Members m(out);
        // Keys in ascending byte order, as the tree writer orders them.
        bool ok = m.text("bundleId", app.bundleId) && m.text("developer", app.developer) &&
                  m.text("genre", app.genre) && m.text("iconURL", app.iconURL) && m.text("id", app.id) &&
                  m.text("installs", app.installs) && m.text("name", app.name) && m.number("rating", app.rating) &&
                  m.integer("ratingCount", app.ratingCount) && m.text("subtitle", app.subtitle) &&
                  m.text("url", app.url);
        if (!ok) return "null";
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
