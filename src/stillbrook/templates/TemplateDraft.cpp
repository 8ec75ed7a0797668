/*
 * Builds a draft by working on a copy of the manifest JSON until it has the shape TemplateManifest
 * decodes. The order matters: the size is measured on the manifest as it came, an embedded tweak
 * is then taken out, a colour map becomes a list, and absent fields are filled before decoding.
 * The helpers above `from` supply the label, role and value of a colour. Failures of the manifest
 * or markup end in none, while a bad tweak is replaced by an empty one.
 */
#include "stillbrook/templates/TemplateDraft.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "stillbrook/model/JSON.h"
#include "stillbrook/model/TextTools.h"
#include "stillbrook/templates/TemplateValidator.h"
#include "stillbrook/templates/private/TextMatch.h"

namespace stillbrook {

namespace {

// "--brand-accent" -> "Brand-Accent": the name without "--", each word
// capitalised.
std::string labelOf(const std::string& name) {
    std::string bare = name;
    // Removes "--" wherever it stands, not just in front: "--brand--ink" becomes "brandink" and is
    // labelled "Brandink". The search resumes at the same place, so "----" goes completely.
    for (auto at = bare.find("--"); at != std::string::npos; at = bare.find("--", at)) bare.erase(at, 2);
    icu::UnicodeString u = TextMatch::unicode(bare);
    // The root locale keeps the label the same whatever language the computer is set to.
    u.toTitle(nullptr, icu::Locale::getRoot());
    return TextMatch::utf8(u);
}

std::string roleOf(const std::string& name) {
    const std::string key = TextTools::unicodeLower(name);
    const auto has = [&](std::string_view part) { return key.find(part) != std::string::npos; };
    // The first match decides, so the order is part of the result: "--accent-bg" is a background,
    // and "--subtext" is ink because "text" is tested before "sub".
    if (has("bg") || has("background")) return "background";
    if (has("ink") || has("text")) return "ink";
    if (has("accent")) return "accent";
    if (has("sub")) return "sub";
    return "other";
}

std::string printed(const nlohmann::json& value) {
    // A text value is taken as it is, since writing it as JSON would put quotation marks around
    // the colour.
    return value.is_string() ? value.get<std::string>() : JSON::write(value);
}

}  // namespace

std::optional<TemplateDraft> TemplateDraft::from(const std::optional<nlohmann::json>& manifestValue,
                                                 const std::optional<nlohmann::json>& html,
                                                 const std::optional<nlohmann::json>& tweakValue,
                                                 const std::string& note) {
    if (!manifestValue) return std::nullopt;
    nlohmann::json m;
    if (manifestValue->is_string()) {
        auto parsed = JSON::parseOutside(manifestValue->get_ref<const std::string&>());
        if (!parsed || !parsed->is_object()) return std::nullopt;
        m = std::move(*parsed);
    } else if (manifestValue->is_object()) {
        m = *manifestValue;
    } else {
        return std::nullopt;
    }
    if (!html || !html->is_string() || html->get_ref<const std::string&>().empty()) return std::nullopt;
    const std::string compact = JSON::write(m);
    // An object cannot print as "null", so that text means the manifest could not be written. The
    // size still includes an embedded tweak and none of the defaults.
    if (compact == "null" || compact.size() > TemplateValidator::maxManifestBytes) return std::nullopt;

    std::optional<nlohmann::json> tweakJson = tweakValue;
    // A tweak passed separately wins over one inside the manifest, even when it is a JSON null.
    // The embedded one is copied before the erase, which ends the iterator, and is removed in both
    // cases so that it does not reach the manifest's decoding.
    if (const auto it = m.find("tweak"); it != m.end()) {
        if (!tweakJson) tweakJson = *it;
        m.erase(it);
    }

    // The map {"--bg": "#fff"} becomes one entry with name "--bg", label "Bg", value "#fff" and
    // role "background".
    if (auto colors = m.find("colors"); colors != m.end() && colors->is_object()) {
        nlohmann::json list = nlohmann::json::array();
        // nlohmann's object keeps its keys in ascending byte order, which is
        // code point order for UTF-8.
        for (const auto& [key, value] : colors->items())
            list.push_back(
                {{"name", key}, {"label", labelOf(key)}, {"value", printed(value)}, {"role", roleOf(key)}});
        *colors = std::move(list);
    }

    const std::pair<const char*, nlohmann::json> defaults[] = {
        {"id", "draft"},
        {"summary", ""},
        {"version", 1},
        {"fonts", nlohmann::json::array({"Inter Tight"})},
        {"safe", nlohmann::json::object()},
        {"author", "user"}};
    // Fills absent keys alone: a key that is present with null or a wrong type stays, and decoding
    // judges it.
    for (const auto& [key, value] : defaults)
        if (!m.contains(key)) m[key] = value;

    if (auto colors = m.find("colors"); colors != m.end() && colors->is_array()) {
        // One entry that is no object leaves the whole list untouched for the decoder, because
        // setting a key on a text or number would throw. A list made from a map above already has
        // labels and roles and passes through unchanged.
        bool allObjects = true;
        for (const auto& c : *colors) allObjects = allObjects && c.is_object();
        if (allObjects)
            for (auto& c : *colors) {
                if (!c.contains("label")) {
                    const auto name = c.find("name");
                    c["label"] =
                        labelOf(name != c.end() && name->is_string() ? name->get<std::string>() : "");
                }
                if (!c.contains("role")) c["role"] = "other";
            }
    }

    auto manifest = TemplateManifest::fromJson(m);
    if (!manifest) return std::nullopt;

    TemplateTweak tweak;
    if (tweakJson && tweakJson->is_object())
        if (const auto t = TemplateTweak::fromJson(*tweakJson)) tweak = t->clamped();

    return TemplateDraft{std::move(*manifest), html->get<std::string>(), std::move(tweak), note};
}

}  // namespace stillbrook
