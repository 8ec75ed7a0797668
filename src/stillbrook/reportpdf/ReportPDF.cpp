/*
 * Turns report HTML into a paged PDF by printing one tall page and showing strips of it on A4
 * pages. render has the renderer print while measured reads the script's answer, then passes the
 * bytes, height and boxes to paginate. paginate works in a temporary folder: readTall gets the
 * tall page's parts from qpdf as JSON, new page objects are built around them, and a second kind
 * of qpdf run merges these into the tall file. The helpers report trouble as an empty result,
 * which paginate turns into Failed with a message for the user.
 */
#include "stillbrook/reportpdf/ReportPDF.h"

#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "stillbrook/ai/AIText.h"
#include "stillbrook/composer/ComposerRenderer.h"
#include "stillbrook/platform/Subprocess.h"
#include "stillbrook/reports/ReportExport.h"

namespace stillbrook {

namespace fs = std::filesystem;
using json = nlohmann::json;

// The class goes on first so that everything is measured in the PDF styling. Adding scrollY makes
// positions relative to the document rather than the window. A heading's box is stretched to the
// bottom of the third item after it: one at index 4 reaches down to item 7, or to the last item
// near the end.
const std::string ReportPDF::measuringScript =
    "document.documentElement.classList.add('pdf');\n"
    "JSON.stringify({h: Math.ceil(document.documentElement.scrollHeight),\n"
    "  b: (() => { const l = Array.from(document.querySelectorAll('header, .tiles, h2, p.lede, p.empty, tr, "
    "footer'));\n"
    "              const box = e => { const r = e.getBoundingClientRect(); return [r.top + scrollY, r.bottom "
    "+ scrollY]; };\n"
    "              // A heading (and its line) stays with what follows it: never last on a page.\n"
    "              return l.map((e, i) => { const b = box(e); if (e.matches('h2, p.lede')) { const n = "
    "l[Math.min(i + 3, "
    "l.length - 1)]; b[1] = Math.max(b[1], box(n)[1]); } return b; }); })()})";

ReportPDF::ReportPDF() : ReportPDF(ComposerRenderer::shared()) {}

// Only a reference is kept, so the renderer must outlive this object.
ReportPDF::ReportPDF(ComposerRenderer& renderer) : renderer_(renderer) {}

std::string ReportPDF::render(const std::string& html) {
    Measure measure;
    // The callback does two jobs: it returns the height to print at and leaves the whole
    // measurement in measure, which the cutting below needs.
    const std::string tall = renderer_.printPage(html, layoutWidth, viewHeight, measuringScript,
                                                 [&](const std::optional<std::string>& text) {
                                                     measure = measured(text);
                                                     return measure.height;
                                                 });
    return paginate(tall, measure.height, measure.boxes);
}

ReportPDF::Measure ReportPDF::measured(const std::optional<std::string>& text) {
    if (!text) throw Failed(notLaidOut);
    // With exceptions switched off, text that does not parse gives a discarded value, which fails
    // the object test below.
    const json value = json::parse(*text, nullptr, false);
    if (!value.is_object()) throw Failed(notLaidOut);
    const auto h = value.find("h");
    // A height past any number is no layout (and would never end the cutting).
    if (h == value.end() || !h->is_number() || !(h->get<double>() > 0) || !std::isfinite(h->get<double>()))
        throw Failed(notLaidOut);
    Measure out;
    out.height = h->get<double>();
    const auto b = value.find("b");
    // Boxes only guide where the cuts fall, so the report can still be paged without them; the
    // height is indispensable.
    if (b == value.end() || !b->is_array()) return out;
    for (const auto& inner : *b) {
        if (!inner.is_array()) return Measure{out.height, {}};
        for (const auto& n : inner)
            if (!n.is_number()) return Measure{out.height, {}};
        if (inner.size() == 2) out.boxes.emplace_back(inner[0].get<double>(), inner[1].get<double>());
    }
    return out;
}

std::string ReportPDF::pageContent(double from, double to, double height, double tallHeight, double x0,
                                   double y0) {
    const double slice = (to - from) * scale;
    const double s = scale / (tallHeight / height);
    // The clip is set before any shift, so it is in paper points; a full strip of 1174.16 px is
    // 773.89 points high and ends at the bottom margin, 34. The matrices act on the form in
    // reverse order: its corner moves to the origin, it is scaled, then placed so that `from`
    // meets contentTop. For from 1174.16 of 3000 px the shift is 807.89 - 1203.41 = -395.52.
    return fmt::format(
        "q\n{} {} {} {} re W n\n1 0 0 1 {} {} cm\n{} 0 0 {} 0 0 cm\n1 0 0 1 {} {} cm\n/Tall Do\nQ\n", margin,
        contentTop - slice, contentWidth, slice, margin, contentTop - (height - from) * scale, s, s, -x0,
        -y0);
}

namespace {

// The page cutter's time limit: a report of thousands of rows is cut in well
// under a second.
constexpr double qpdfTimeout = 60;
// A tall page's drawing runs to a few megabytes for the largest reports.
constexpr std::size_t qpdfOutputLimit = 512u * 1024 * 1024;

// The first executable qpdf on PATH wins and empty entries are skipped. The fallback path is not
// checked here; if nothing is there, the failure shows up when qpdf is run.
std::string qpdfProgram() {
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path ? path : "/usr/bin:/bin");
    for (std::string dir; std::getline(dirs, dir, ':');)
        if (!dir.empty() && ::access((fs::path(dir) / "qpdf").c_str(), X_OK) == 0)
            return (fs::path(dir) / "qpdf").string();
    return "/usr/bin/qpdf";
}

// A private folder for the cutter's files, removed on every path.
class WorkFolder {
public:
    WorkFolder() {
        // mkdtemp replaces the X's in place, so it needs a writable string, and it creates the
        // folder for the current user only.
        std::string pattern = (fs::temp_directory_path() / "tessarine-pdf-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw ReportPDF::Failed(ReportPDF::notCreated);
        path_ = pattern;
    }
    ~WorkFolder() {
        // The error_code form keeps the destructor from throwing, which would end the program if
        // it ran during another exception.
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    // A copy would remove the same folder a second time, possibly while the other is still using
    // it.
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;
    fs::path operator/(const std::string& name) const { return path_ / name; }

private:
    fs::path path_;
};

bool writeBytes(const fs::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Flushing before the test brings out a late write error, such as a full disk, which the
    // stream's destructor would swallow.
    return static_cast<bool>(out.flush());
}

std::optional<std::string> readBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// qpdf's standard output when it ran to a clean end (3: warnings only).
std::optional<std::string> qpdf(const std::vector<std::string>& args) {
    try {
        auto child = Subprocess::spawn(qpdfProgram(), args, Subprocess::currentEnvironment(),
                                       fs::temp_directory_path().string());
        auto result = child->runToEnd(std::nullopt, qpdfTimeout, 3, 2, qpdfOutputLimit);
        // Output cut short by the time or size limit is refused whatever the exit status, as half
        // a JSON text or drawing is of no use.
        if (result.timedOut || result.overflowed || (result.status != 0 && result.status != 3))
            return std::nullopt;
        return std::move(result.stdout_);
    } catch (const std::exception&) {
        // No qpdf, or one that failed: none, and the caller goes on without its reading.
        return std::nullopt;
    }
}

// The tall PDF's first page as qpdf reads it: its object, media box,
// resources and drawing (every content stream decoded, in order).
struct TallPage {
    // Keyed as qpdf writes it, "obj:12 0 R" for object 12.
    json objects;
    std::int64_t maxObject = 0;
    std::array<double, 4> mediaBox{};
    json resources;
    std::string drawing;
};

// qpdf's JSON writes an indirect reference as a string such as "12 0 R", so a string is looked up
// and anything else returned as it stands. Stream objects have no "value" and give null. The
// pointer leads into the arguments, which must outlive it.
const json* resolved(const json& objects, const json& value) {
    if (value.is_string()) {
        const auto it = objects.find("obj:" + value.get<std::string>());
        if (it == objects.end() || !it->contains("value")) return nullptr;
        return &(*it)["value"];
    }
    return &value;
}

// An entry of the page or, as PDF inheritance has it, of a parent node.
const json* inherited(const json& objects, const json& page, const std::string& key) {
    const json* node = &page;
    // The depth limit ends the walk when damaged parent links form a circle.
    for (int depth = 0; node && node->is_object() && depth < 32; ++depth) {
        if (auto it = node->find(key); it != node->end()) return resolved(objects, *it);
        auto parent = node->find("/Parent");
        node = parent == node->end() ? nullptr : resolved(objects, *parent);
    }
    return nullptr;
}

std::optional<TallPage> readTall(const fs::path& file) {
    // Stream data is left out of this listing; the page's content streams are fetched one at a
    // time below.
    const auto text = qpdf(
        {"--json=2", "--json-key=pages", "--json-key=qpdf", "--json-stream-data=none", file.string(), "-"});
    if (!text) return std::nullopt;
    const json doc = json::parse(*text, nullptr, false);
    if (!doc.is_object() || !doc.contains("pages") || !doc["pages"].is_array() || doc["pages"].empty() ||
        !doc.contains("qpdf") || !doc["qpdf"].is_array() || doc["qpdf"].size() != 2)
        return std::nullopt;
    TallPage tall;
    // The "qpdf" entry is a pair: a header with the highest object number, then the map of
    // objects.
    tall.objects = doc["qpdf"][1];
    tall.maxObject = doc["qpdf"][0].value("maxobjectid", std::int64_t{0});
    const json& first = doc["pages"][0];
    const json* page = resolved(tall.objects, first.value("object", json()));
    if (!page || !page->is_object()) return std::nullopt;
    const json* box = inherited(tall.objects, *page, "/MediaBox");
    if (!box || !box->is_array() || box->size() != 4) return std::nullopt;
    for (std::size_t i = 0; i < 4; ++i) {
        const json* n = resolved(tall.objects, (*box)[i]);
        if (!n || !n->is_number()) return std::nullopt;
        tall.mediaBox[i] = n->get<double>();
    }
    const json* resources = inherited(tall.objects, *page, "/Resources");
    // A page may lack resources, which then become an empty dictionary; without a usable media box
    // the strips could not be placed, so that ends the reading.
    tall.resources = resources ? *resources : json::object();
    for (const auto& ref : first.value("contents", json::array())) {
        if (!ref.is_string()) return std::nullopt;
        const std::string id = ref.get<std::string>();  // "N G R"
        // "12 0 R" is read as 12 and 0 and asked for as --show-object=12,0.
        std::istringstream parts(id);
        std::int64_t number = 0, generation = 0;
        if (!(parts >> number >> generation)) return std::nullopt;
        const auto data = qpdf({"--show-object=" + std::to_string(number) + "," + std::to_string(generation),
                                "--filtered-stream-data", file.string()});
        if (!data) return std::nullopt;
        // The line break keeps the last token of one stream from running into the first of the
        // next.
        tall.drawing += *data + "\n";
    }
    return tall;
}

// New objects all have generation 0.
std::string ref(std::int64_t id) {
    return std::to_string(id) + " 0 R";
}

}  // namespace

std::string ReportPDF::paginate(const std::string& data, double height,
                                const std::vector<std::pair<double, double>>& boxes) {
    // Declared first so that the folder lasts until the finished file has been read back, and goes
    // on every throw.
    WorkFolder work;
    const fs::path tallFile = work / "tall.pdf";
    if (!writeBytes(tallFile, data)) throw Failed(notCreated);
    const auto tall = readTall(tallFile);
    if (!tall) throw Failed(notMade);
    const double tallHeight = tall->mediaBox[3] - tall->mediaBox[1];
    if (!(tallHeight > 0)) throw Failed(notMade);

    // The tall page's drawing becomes one form that every A4 page draws under
    // its own clip and shift; the tall page itself is left unreferenced, so
    // the written file holds only the new pages.
    const std::int64_t form = tall->maxObject + 1, catalog = form + 1, pages = form + 2, info = form + 3;
    json objects = json::object();
    // The form keeps the tall page's coordinates and resources. References inside those resources
    // still resolve because the update is applied to the same tall file they came from.
    objects["obj:" + ref(form)] = {
        {"stream",
         {{"dict",
           {{"/Type", "/XObject"},
            {"/Subtype", "/Form"},
            {"/BBox", {tall->mediaBox[0], tall->mediaBox[1], tall->mediaBox[2], tall->mediaBox[3]}},
            {"/Resources", tall->resources}}},
          {"data", AIText::base64(tall->drawing)}}}};
    json kids = json::array();
    double prev = 0;
    std::int64_t next = info + 1;
    // Each cut ends one strip and, through prev, starts the next, so the strips join without gap
    // or overlap.
    for (double cut : ReportExport::pageBreaks(height, breakHeight, boxes)) {
        const std::int64_t page = next++, content = next++;
        objects["obj:" + ref(page)] = {{"value",
                                        {{"/Type", "/Page"},
                                         {"/Parent", ref(pages)},
                                         {"/MediaBox", {0, 0, pageWidth, pageHeight}},
                                         {"/Resources", {{"/XObject", {{"/Tall", ref(form)}}}}},
                                         {"/Contents", ref(content)}}}};
        const std::string drawing =
            pageContent(prev, cut, height, tallHeight, tall->mediaBox[0], tall->mediaBox[1]);
        objects["obj:" + ref(content)] = {
            {"stream", {{"dict", json::object()}, {"data", AIText::base64(drawing)}}}};
        kids.push_back(ref(page));
        prev = cut;
    }
    // Written after the loop, as the page tree needs the full list of pages and their count.
    objects["obj:" + ref(pages)] = {
        {"value",
         {{"/Type", "/Pages"}, {"/Kids", kids}, {"/Count", static_cast<std::int64_t>(kids.size())}}}};
    objects["obj:" + ref(catalog)] = {{"value", {{"/Type", "/Catalog"}, {"/Pages", ref(pages)}}}};
    // The "u:" prefix marks a Unicode text string in qpdf's JSON.
    objects["obj:" + ref(info)] = {{"value", {{"/Creator", "u:" + std::string(creator)}}}};
    // Pointing /Root at the new catalog is what puts the new page tree in place of the old. next
    // is one above the highest number used, as /Size requires; two pages after the example above
    // make it 29, and maxobjectid 28.
    objects["trailer"] = {{"value", {{"/Root", ref(catalog)}, {"/Info", ref(info)}, {"/Size", next}}}};
    const json update = {{"qpdf", json::array({json{{"jsonversion", 2},
                                                    {"pushedinheritedpageresources", false},
                                                    {"calledgetallpages", false},
                                                    {"maxobjectid", next - 1}},
                                               objects})}};
    const fs::path updateFile = work / "pages.json", outFile = work / "report.pdf";
    if (!writeBytes(updateFile, update.dump())) throw Failed(notCreated);
    // The result goes to a file, so empty standard output still counts as success here; only an
    // absent value means failure.
    if (!qpdf({tallFile.string(), "--update-from-json=" + updateFile.string(), "--deterministic-id",
               "--compress-streams=y", outFile.string()}))
        throw Failed(notCreated);
    auto out = readBytes(outFile);
    if (!out || out->empty()) throw Failed(notCreated);
    return std::move(*out);
}

}  // namespace stillbrook
