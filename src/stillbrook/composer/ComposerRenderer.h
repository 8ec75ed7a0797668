#pragma once
// The one off-screen renderer of composer pages: headless Chromium over the
// DevTools protocol, at most two views in one in-memory browser context.
// Pages come from the reserved origin https://tess-asset.invalid/ (the page
// builder's tess-asset:// addresses are rewritten to it just before loading)
// and every request is answered by the renderer itself; anything else is
// refused and listed. Page scripts are off; the measuring script runs in an
// isolated world. Pictures come out at the exact pixel size, opaque.
//
// Blocking calls, safe from any thread: as many renders run at once as there
// are views (two to four, by the processor count), further callers wait for
// a view in arrival order. Each view has a browser context of its own, so the
// browser lays out and paints its pages in processes of their own, side by
// side.
#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "stillbrook/composer/ComposerImageIO.h"
#include "stillbrook/composerbase/ComposerIssue.h"
#include "stillbrook/composerbase/ComposerSize.h"
#include "stillbrook/composerbase/PageMeasure.h"
#include "stillbrook/model/Error.h"
#include "stillbrook/templates/ComposerTemplate.h"

namespace stillbrook {

class AssetSchemeHandler;

class ComposerRenderer {
public:
    class RenderError : public Error {
    public:
        explicit RenderError(const std::string& description) : Error(description) {}
    };

    struct Job {
        ComposerTemplate template_;
        SlotFill fill;
        ComposerSize size;
        std::string locale;
        std::optional<std::int64_t> pixelWidth;
        bool runChecks = false;
        // The caller writes the picture as a PNG file: where the browser's
        // own picture already is that file's pixels, Output::png holds the
        // file and the picture is not decoded (Output::image stays empty).
        bool pngFile = false;

        bool operator==(const Job&) const = default;
        // The page HTML the render loads.
        std::string page() const;
    };

    struct Output {
        Bitmap image;
        // The picture as PNG file bytes (see Job::pngFile), opaque and of the
        // exact size.
        std::optional<std::string> png;
        std::vector<ComposerIssue> issues;
        std::optional<PageMeasure> measure;
        std::map<std::string, double> contrast;
        // Seconds from taking a view to the finished picture: the drawing
        // alone, without the wait for a free view (a template's draw limit
        // is judged on this).
        double drawSeconds = 0;
    };

    struct Options {
        std::string browser;      // empty: findBrowser()
        double loadTimeout = 15;  // seconds a page may take to load
        double callTimeout = 30;  // seconds any one protocol call may take
        double viewWait = 180;    // seconds a render may wait for a free view
        int views = 0;            // views at most; 0: viewsFor(processor count)
        // Requests whose address this answers true are left unanswered
        // (tests: a page that never finishes loading).
        std::function<bool(std::string_view)> hold;
    };

    struct BrowserState {
        pid_t pid = -1;
        std::filesystem::path profile;
    };

    static constexpr std::string_view scheme = "tess-asset";
    static constexpr std::string_view origin = "https://tess-asset.invalid/";
    // Views for a machine with that many processors: one each, two to four.
    // A page spends much of its time waiting on the browser's own process and
    // its compositor, which every view shares, so one view per processor keeps
    // them busy; two still overlap those waits on a single processor.
    static int viewsFor(unsigned processors);
    // The processors this process is given to run on (its affinity), which
    // the default number of views follows.
    static unsigned processorsGiven();

    // The program's one renderer, made on first use.
    static ComposerRenderer& shared();

    ComposerRenderer();
    explicit ComposerRenderer(Options options);
    ~ComposerRenderer();
    ComposerRenderer(const ComposerRenderer&) = delete;
    ComposerRenderer& operator=(const ComposerRenderer&) = delete;

    Output render(const Job& job);
    Bitmap renderPage(const std::string& html, double logicalWidth, double logicalHeight,
                      std::int64_t pixelWidth);

    // Prints a page as one PDF page: lays it out `width` CSS px wide in a view
    // `viewHeight` high with screen styling, runs `script` in an isolated
    // world (it may restyle the page), asks `height` for the printed page's
    // height in CSS px from the script's text value (none when the value is
    // not a text; it may throw), and prints the page on one sheet that wide
    // and that high, backgrounds included, no margins. The PDF's bytes.
    using PrintHeight = std::function<double(const std::optional<std::string>&)>;
    std::string printPage(const std::string& html, double width, double viewHeight, const std::string& script,
                          const PrintHeight& height);

    // Ends the browser (it starts again on the next render).
    void shutdown();
    // The running browser, if any (diagnostics and tests).
    std::optional<BrowserState> browserState() const;
    // Views made so far.
    int made() const;
    // The most views this renderer makes (renders that can run at once).
    int views() const;

    AssetSchemeHandler& handler();

    // Contrast ratio per text slot, read from the page picture with its texts
    // hidden.
    static std::map<std::string, double> contrast(const PageMeasure& measure, const Bitmap& background);
    // A piece of such a picture: `part` holds its pixels from column `left`
    // and row `top` on, of a whole picture `width` x `height` pixels.
    struct Backdrop {
        const Bitmap& part;
        std::int64_t left = 0;
        std::int64_t top = 0;
        std::int64_t width = 0;
        std::int64_t height = 0;
    };
    // The same reading from a piece that holds every text box.
    static std::map<std::string, double> contrast(const PageMeasure& measure, const Backdrop& background);
    // Output height for a pixel width: logicalHeight × width ÷ logicalWidth, rounded.
    static std::int64_t heightFor(double logicalWidth, double logicalHeight, std::int64_t pixelWidth);
    // Writes the line to standard error when TESS_DEBUG is set.
    static void dbg(std::string_view message);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace stillbrook
