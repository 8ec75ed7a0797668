#pragma once
// The template exchange file (".tesstemplate"): one user template's version
// in use as a JSON object, so a template can leave Tessarine and come back
// on the same computer or another one. Only the design travels (manifest,
// markup, tweak); history, origin, times and id stay behind.
#include <string>
#include <string_view>

#include "stillbrook/model/Error.h"
#include "stillbrook/templates/UserTemplate.h"

namespace stillbrook::TemplateFile {

inline constexpr std::string_view format = "tessarine-template";
inline constexpr std::string_view ext = "tesstemplate";

// Why a file was not imported, as one sentence ending in "Nothing was
// imported." or saying what to do.
class ImportError : public Error {
public:
    explicit ImportError(const std::string& description) : Error(description) {}
};

// The file of the template's version in use: pretty-printed JSON, keys
// sorted at every level, "/" unescaped; "tweak" only when it sets anything.
// Empty for a template without versions. Never throws.
std::string encode(const UserTemplate& t);

// A new user template (new id, origin "import", one version) from a file's
// bytes, after checking its size, tag and version and running the template
// validator. Stores nothing. Throws ImportError.
UserTemplate decode(std::string_view data);

// "My Cool, Template" -> "My-Cool-Template.tesstemplate": the runs of
// letters, marks and digits of any script joined by "-", at most 60
// characters; "template" when there are none.
std::string fileName(std::string_view name);

// The size refusal: "That file is 301 KB; a template file is at most 300 KB.
// Nothing was imported." Kilobytes are whole thousands with the remainder
// dropped, as every size of the templates is written, so a file a few bytes
// over the limit reads "300 KB" beside the limit's own "300 KB".
ImportError tooLarge(std::size_t bytes);

}  // namespace stillbrook::TemplateFile
