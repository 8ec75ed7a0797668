/*
 * Reads facts of a PDF by running qpdf: one call gives the document's structure as JSON, and a
 * further call for each content stream gives its decoded drawing commands. Boxes and drawings are
 * added page by page, so the same index in both means the same page.
 */
#include "PdfFacts.h"

#include <cstdio>
#include <memory>

#include <nlohmann/json.hpp>

namespace testsupport {

namespace {

// A non-zero exit gives nothing, even if text arrived; qpdf exits so for warnings too.
std::optional<std::string> output(const std::string& command) {
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    if (!pipe) return std::nullopt;
    std::string text;
    char chunk[65536];
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, pipe.get())) > 0;) text.append(chunk, n);
    // release() hands the pipe over, so it is closed once and its exit status can be read.
    if (::pclose(pipe.release()) != 0) return std::nullopt;
    return text;
}

std::string quoted(const std::string& s) {
    std::string q = "'";
    // A quote ends the quoted text, adds an escaped quote and opens it again: it's becomes
    // 'it'\''s'.
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

}  // namespace

std::optional<PdfFacts> readPdf(const std::filesystem::path& file) {
    const auto text = output("qpdf --json=2 --json-key=pages --json-key=qpdf " + quoted(file.string()));
    if (!text) return std::nullopt;
    const auto doc = nlohmann::json::parse(*text, nullptr, false);
    if (!doc.is_object() || !doc.contains("qpdf")) return std::nullopt;
    const auto& objects = doc["qpdf"][1];
    // Follows one reference: "5 0 R" is looked up as "obj:5 0 R". Other values come back
    // unchanged.
    const auto value = [&](const nlohmann::json& v) -> nlohmann::json {
        if (v.is_string() && objects.contains("obj:" + v.get<std::string>()))
            return objects["obj:" + v.get<std::string>()].value("value", nlohmann::json());
        return v;
    };
    PdfFacts facts;
    for (const auto& page : doc["pages"]) {
        const auto dict = value(page["object"]);
        const auto box = value(dict.value("/MediaBox", nlohmann::json::array()));
        std::array<double, 4> b{};
        for (std::size_t i = 0; i < 4 && i < box.size(); ++i) b[i] = value(box[i]).get<double>();
        facts.mediaBoxes.push_back(b);
        std::string drawing;
        for (const auto& c : page["contents"]) {
            const std::string id = c.get<std::string>();
            // The object number alone: "12 0 R" gives "12".
            const std::string number = id.substr(0, id.find(' '));
            if (auto d = output("qpdf --show-object=" + number + " --filtered-stream-data " +
                                quoted(file.string())))
                drawing += *d;
        }
        facts.drawings.push_back(drawing);
    }
    const auto trailer = objects["trailer"].value("value", nlohmann::json::object());
    if (trailer.contains("/Info")) {
        const auto info = value(trailer["/Info"]);
        if (info.contains("/Creator") && info["/Creator"].is_string()) {
            std::string creator = info["/Creator"].get<std::string>();
            // qpdf marks text strings with "u:", so "u:Writer" gives "Writer".
            if (creator.rfind("u:", 0) == 0) creator = creator.substr(2);
            facts.creator = creator;
        }
    }
    return facts;
}

}  // namespace testsupport
