// fuzz-areas: templates
// Template files from outside: a manifest.json, template markup under the
// validator, an exchange file, and a stored user template record.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "stillbrook/model/JSON.h"
#include "stillbrook/templates/TemplateDraft.h"
#include "stillbrook/templates/TemplateFile.h"
#include "stillbrook/templates/TemplateValidator.h"
#include "stillbrook/templates/UserTemplate.h"

using namespace stillbrook;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    // The bytes as a manifest (and as the draft's loose manifest), judged
    // together with themselves as markup.
    TemplateManifest manifest;
    manifest.name = "Fuzz";
    manifest.slots = {"caption", "screen"};
    manifest.colors = {{"--bg", "Bg", "#000", "background"}};
    if (const auto json = JSON::parseOutside(text)) {
        if (auto m = TemplateManifest::fromJson(*json)) manifest = std::move(*m);
        if (const auto draft = TemplateDraft::from(*json, nlohmann::json("<p></p>"), *json, ""))
            TemplateValidator::validate(draft->manifest, draft->html, draft->tweak);
        if (const auto record = UserTemplate::fromJson(*json)) {
            record->composerTemplate();
            record->originLine();
            TemplateFile::encode(*record);
        }
    }
    TemplateValidator::validate(manifest, text, std::nullopt);

    try {
        TemplateFile::decode(text);
    } catch (const TemplateFile::ImportError&) {
    }
    TemplateFile::fileName(text);
    return 0;
}
