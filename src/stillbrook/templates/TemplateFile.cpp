/*
 * Turns a user template into exchange file text and such text back into a new user template.
 * `encode` puts the current name into the manifest, and `decode` takes it from there. `decode`
 * goes from cheap checks to costly ones (size, JSON, tag, version, draft, validator), and its
 * refusals are thrown before a template is built. Neither touches the disk; the caller reads,
 * writes and stores.
 */
#include "stillbrook/templates/TemplateFile.h"

#include <cmath>

#include <unicode/uchar.h>

#include "stillbrook/model/Clock.h"
#include "stillbrook/model/JSON.h"
#include "stillbrook/model/TextTools.h"
#include "stillbrook/templates/TemplateDraft.h"
#include "stillbrook/templates/TemplateValidator.h"
#include "stillbrook/templates/private/TextMatch.h"

namespace stillbrook::TemplateFile {

namespace {

std::optional<nlohmann::json> member(const nlohmann::json& object, const char* key) {
    const auto it = object.find(key);
    // A key that is present with null gives an optional holding null, not none;
    // TemplateDraft::from sees the difference for the tweak.
    if (it == object.end()) return std::nullopt;
    return *it;
}

bool isNewerVersion(const nlohmann::json& v) {
    if (v.is_number_integer() || v.is_number_unsigned()) return v.get<double>() >= 2;
    if (v.is_number_float()) {
        // Whole numbers written as decimals count too: 2.0 is newer, while 2.5 and the text "3"
        // are not. The finite test is needed because infinity equals its own floor.
        const double d = v.get<double>();
        return std::isfinite(d) && d == std::floor(d) && d >= 2;
    }
    return false;
}

}  // namespace

ImportError tooLarge(std::size_t bytes) {
    return ImportError(
        "That file is " + ComposerTemplates::kilobytes(bytes) + "; a template file is at most " +
        ComposerTemplates::kilobytes(TemplateValidator::maxFileBytes) + ". Nothing was imported.");
}

std::string encode(const UserTemplate& t) {
    const auto* v = t.version();
    if (!v) return {};
    TemplateManifest manifest = v->manifest;
    // The template's own id stays out of the file; `decode` gives the imported template a fresh
    // one.
    manifest.id = "imported";
    // A rename changes the template's name and not the manifests of its versions, so without this
    // line the file would carry the old name.
    manifest.name = t.name;
    nlohmann::json file = nlohmann::json::object();
    file["format"] = format;
    file["formatVersion"] = 1;
    file["manifest"] = JSON::object(JSON::encode(manifest)).value_or(nlohmann::json::object());
    file["html"] = v->html;
    const auto tweak = JSON::object(JSON::encode(v->tweak.clamped()));
    if (tweak && tweak->is_object() && !tweak->empty()) file["tweak"] = *tweak;
    const std::string text = JSON::string(file, true);
    // The file is an object, so "null" can only mean that writing failed; the caller then gets an
    // empty text.
    return text == "null" ? std::string() : text;
}

UserTemplate decode(std::string_view data) {
    // Comes before parsing, so an oversized input costs no more than this comparison.
    if (data.size() > TemplateValidator::maxFileBytes) throw tooLarge(data.size());
    const ImportError notTemplate("That file is not a Tessarine template. Nothing was imported.");
    const auto json = JSON::parseOutside(data);
    if (!json || !json->is_object()) throw notTemplate;
    const auto tag = json->find("format");
    if (tag == json->end() || !tag->is_string() || tag->get<std::string>() != format) throw notTemplate;
    if (const auto v = json->find("formatVersion"); v != json->end() && isNewerVersion(*v))
        throw ImportError(
            "That template was made by a newer Tessarine. Update Tessarine, then import it again.");

    const auto draft =
        TemplateDraft::from(member(*json, "manifest"), member(*json, "html"), member(*json, "tweak"), "");
    if (!draft)
        throw ImportError(
            "That template file is incomplete (it needs a manifest and HTML). Nothing was imported.");
    const auto problems = TemplateValidator::validate(draft->manifest, draft->html, draft->tweak);
    // Shows the first problem and counts the rest: three problems give the first one followed by "
    // (and 2 more)".
    if (!problems.empty())
        throw ImportError(
            "Tessarine did not import that template: " + problems.front() +
            (problems.size() >= 2 ? " (and " + std::to_string(problems.size() - 1) + " more)" : ""));

    TemplateVersion first{draft->manifest,        draft->html, draft->tweak,    std::nullopt,
                          "Imported from a file", "import",    Clock::nowISO(), std::nullopt};
    // The name is trimmed here but not yet made unique; TemplateLibrary::importFile does that
    // before it saves.
    return UserTemplate(UserTemplate::newId(), TextTools::trimWhitespace(draft->manifest.name), "import",
                        std::move(first));
}

std::string fileName(std::string_view name) {
    const icu::UnicodeString u = TextMatch::unicode(name);
    std::string joined;
    std::string piece;
    // Ends the current run. An empty run adds nothing, so the comma and space in "Cool, Template"
    // yield a single "-", and separators at the start yield none.
    const auto flush = [&] {
        if (piece.empty()) return;
        joined += (joined.empty() ? "" : "-") + piece;
        piece.clear();
    };
    // Steps by code point, so a letter that takes two UTF-16 units is neither split nor misjudged.
    for (int32_t i = 0; i < u.length(); i = u.moveIndex32(i, 1)) {
        const UChar32 c = u.char32At(i);
        if (U_GET_GC_MASK(c) & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK))
            piece += TextMatch::utf8(icu::UnicodeString(c));
        else
            flush();
    }
    // A name that ends in a letter or digit has no separator after it to close the last run.
    flush();
    // The limit of 60 applies before the extension is added.
    return (joined.empty() ? std::string("template") : TextMatch::prefix(joined, 60)) + "." +
           std::string(ext);
}

}  // namespace stillbrook::TemplateFile
