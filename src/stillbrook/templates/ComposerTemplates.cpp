#include <mutex>

#include "stillbrook/composerbase/ComposerAssets.h"
#include "stillbrook/model/JSON.h"
#include "stillbrook/templates/ComposerTemplate.h"

namespace stillbrook::ComposerTemplates {

namespace {

bool isTemplateId(std::string_view id) {
    if (id.empty() || id.size() > 64) return false;
    for (char c : id)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return false;
    return true;
}

std::optional<ComposerTemplate> loadBuiltIn(const std::string& id) {
    // Nothing larger than a template may be is read whole.
    auto manifestText = ComposerAssets::text("templates/" + id + "/manifest.json", maxBytes);
    auto html = ComposerAssets::text("templates/" + id + "/template.html", maxBytes);
    if (!manifestText || !html) return std::nullopt;
    auto manifest = JSON::decode<TemplateManifest>(*manifestText);
    if (!manifest) return std::nullopt;
    return ComposerTemplate{std::move(*manifest), std::move(*html), true};
}

}  // namespace

std::optional<ComposerTemplate> get(std::string_view id) {
    if (!isTemplateId(id)) return std::nullopt;
    // Built-in templates are read once; the resource folder does not change
    // while the program runs.
    static std::mutex lock;
    static std::map<std::string, std::optional<ComposerTemplate>, std::less<>> cache;
    std::lock_guard guard(lock);
    auto it = cache.find(id);
    if (it == cache.end()) it = cache.emplace(std::string(id), loadBuiltIn(std::string(id))).first;
    return it->second;
}

}  // namespace stillbrook::ComposerTemplates
