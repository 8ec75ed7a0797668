#pragma once
// The keyword report's HTML page as an A4 PDF: laid out off screen 800 CSS px
// wide, measured by a script that switches the page to its PDF styling and
// reports the blocks that should not be cut, printed as one tall page and then
// cut into A4 pages where no table row is split and no heading stays alone at
// the foot of a page.
//
// Blocking, safe from any thread but the browser's: the browser and the page
// cutter run as child processes.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "stillbrook/model/Error.h"

namespace stillbrook {

class ComposerRenderer;

class ReportPDF {
public:
    class Failed : public Error {
    public:
        explicit Failed(const std::string& description) : Error(description) {}
    };

    static constexpr const char* notLaidOut =
        "The report could not be laid out. Save the HTML instead and print it from a browser.";
    static constexpr const char* notMade =
        "The PDF could not be made. Save the HTML instead and print it from a browser.";
    static constexpr const char* notCreated = "The PDF could not be made.";

    // Page geometry: CSS px on the report side, PDF points (origin at the
    // bottom left) on the paper side.
    static constexpr double layoutWidth = 800;
    static constexpr double viewHeight = 1100;
    static constexpr double pageWidth = 595.28;
    static constexpr double pageHeight = 841.89;
    static constexpr double margin = 34;
    static constexpr double contentTop = 807.89;
    static constexpr double contentWidth = 527.28;
    static constexpr double scale = 0.6591;
    // A full page's content height (773.89 points) in CSS px.
    static constexpr double breakHeight = 1174.1617357001971;
    static constexpr std::string_view creator = "Tessarine";

    // The measuring script: adds the class "pdf" to the root element and
    // answers {"h": page height, "b": [[top, bottom], ...]} as a JSON text.
    static const std::string measuringScript;

    // What the measuring script found.
    struct Measure {
        double height = 0;
        std::vector<std::pair<double, double>> boxes;
    };

    // The program's one renderer unless another is given.
    ReportPDF();
    explicit ReportPDF(ComposerRenderer& renderer);

    // The paged PDF of a report page. Throws Failed, or the renderer's own
    // error from loading, the script or printing, unchanged.
    std::string render(const std::string& html);

    // The script's value read: a JSON object text whose "h" is a number above
    // 0; "b" a list of lists of numbers, of which the pairs count (anything
    // else there: no boxes). Throws Failed(notLaidOut) otherwise.
    static Measure measured(const std::optional<std::string>& text);

    // The one tall page of `data` (a report `height` CSS px high, whatever unit
    // its media box uses) cut into A4 pages at the report's page breaks.
    // Throws Failed(notMade) when the tall PDF cannot be read and
    // Failed(notCreated) when the A4 document cannot be written.
    static std::string paginate(const std::string& data, double height,
                                const std::vector<std::pair<double, double>>& boxes);

    // The drawing of one A4 page: the strip from CSS position `from` to `to`
    // of a tall page `height` CSS px high whose media box is `tallHeight`
    // units high and starts at (x0, y0), drawn as the form named /Tall.
    static std::string pageContent(double from, double to, double height, double tallHeight, double x0,
                                   double y0);

private:
    ComposerRenderer& renderer_;
};

}  // namespace stillbrook
