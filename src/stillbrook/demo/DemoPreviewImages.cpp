// The demo preview's pictures: abstract screenshots (a caption, a phone and
// grey placeholder rows in one of six styles) and six glyph icons, drawn from
// small pages by the composer's renderer into the demo folder.
#include <fstream>
#include <system_error>

#include "stillbrook/composer/ComposerError.h"
#include "stillbrook/composer/ComposerImageIO.h"
#include "stillbrook/composer/ComposerRenderer.h"
#include "stillbrook/demo/DemoPictures.h"
#include "stillbrook/demo/DemoPreview.h"
#include "stillbrook/templates/ComposerEngine.h"

namespace stillbrook::DemoPreview {

namespace fs = std::filesystem;

namespace {

// The page sizes are repeated as literal pixels in the pages themselves: 393px by 852px in
// shotPage, 120px by 120px in iconPage and its glyph boxes. Change both places together, or the
// canvas and the drawing no longer match. shotPixels is the width of the stored picture;
// DemoPictures derives its height from the logical size.
constexpr double shotWidth = 393;
constexpr double shotHeight = 852;
constexpr std::int64_t shotPixels = 260;
constexpr double iconSide = 120;

std::string px(int value) {
    return std::to_string(value) + "px";
}

// The app inside the phone: a title bar, a chart on variant 2, and rows
// whose dot is in the accent colour on row `variant`.
std::string appScreen(const ShotStyle& style, int variant) {
    std::string out =
        "<div style=\"padding:70px 22px 0\">"
        "<div style=\"height:22px;width:160px;border-radius:8px;background:#1B2333;"
        "margin-bottom:26px\"></div>";
    if (variant == 2) {
        out += "<div style=\"display:flex;align-items:flex-end;gap:10px;height:170px;margin-bottom:18px\">";
        // Bar heights come from k without any random source, so a page is the same on every run:
        // 40, 93, 146, 69, 122, 45 and 98 px. The largest value the formula can give is 169, which
        // still fits the 170px chart.
        for (int k = 0; k < 7; ++k) {
            const std::string colour(k == 4 ? style.accent : "#D5DAE3");
            out += "<div class=\"bar\" style=\"flex:1;border-radius:8px;height:" + px(40 + (53 * k) % 130) +
                   ";background:" + colour + "\"></div>";
        }
        out += "</div>";
    }
    const int rows = variant == 1 ? 7 : 5;
    for (int i = 0; i < rows; ++i) {
        const std::string background = i % 2 == 0 ? "#EEF1F6" : "#F6F7FA";
        const std::string dot(i == variant ? style.accent : "#D5DAE3");
        // Bar widths vary by row in the same fixed way: 120, 157, 194, 141, 178, then 125 and 162
        // on variant 1. Inside the phone only 153px remain beside the dot, so flex layout shrinks
        // the longer bars; flex:none on the dot keeps it round.
        out +=
            "<div class=\"row\" style=\"display:flex;align-items:center;gap:14px;padding:16px 18px;"
            "border-radius:18px;margin-bottom:12px;background:" +
            background +
            "\"><div class=\"dot\" style=\"width:34px;height:34px;border-radius:50%;flex:none;background:" +
            dot + "\"></div><div style=\"height:12px;width:" + px(120 + (37 * i) % 90) +
            ";border-radius:6px;background:#C9CFDA\"></div></div>";
    }
    return out + "</div>";
}

// Inserts all three arguments as they are, so text that may hold markup characters must be escaped
// by the caller, as shotPage does with the caption.
std::string document(std::string_view lang, const std::string& bodyStyle, const std::string& body) {
    return "<!DOCTYPE html><html lang=\"" + std::string(lang) +
           "\"><head><meta charset=\"utf-8\"><style>body{margin:0;" + bodyStyle + "}</style></head><body>" +
           body + "</body></html>";
}

// Table entries are filled by position, so the field order is part of the table's meaning. The
// radius is a view and does not own its text; the table gives it string literals.
struct Box {
    int left, top, width, height;
    std::string_view radius;  // CSS border-radius
    bool mark = false;        // in the mark colour rather than the glyph colour
    int rotate = 0;
    int ring = 0;  // a transparent box with a border this wide
};

// The six glyphs on the 120 x 120 canvas, one per style.
const std::array<std::vector<Box>, 6>& glyphs() {
    // Boxes are painted in order, so a mark box must follow the shape it cuts into. The three
    // columns share a baseline at 96: 70 + 26, 48 + 48 and 26 + 70.
    static const std::array<std::vector<Box>, 6> table{{
        {{30, 30, 60, 60, "50%", false, 0, 12}},
        {{28, 34, 64, 14, "7px"}, {28, 58, 44, 14, "7px"}, {28, 82, 54, 14, "7px"}},
        {{36, 24, 48, 72, "24px 24px 6px 24px", false, -20}},
        {{30, 30, 60, 60, "14px"}, {46, 46, 28, 28, "50%", true}},
        {{24, 70, 18, 26, "5px"}, {51, 48, 18, 48, "5px"}, {78, 26, 18, 70, "5px"}},
        {{24, 24, 72, 72, "50%"}, {44, 44, 32, 32, "50%", true}},
    }};
    return table;
}

void writeFile(const fs::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    // The stream records errors instead of throwing, so one check after close covers opening,
    // writing and the final flush.
    if (!out) throw ComposerError("The demo picture " + file.filename().string() + " could not be written.");
}

// Draws one page into the file unless the file is there already.
void draw(ComposerRenderer& renderer, const std::optional<fs::path>& pictures, const fs::path& file,
          const std::string& html, double width, double height, std::int64_t pixels) {
    std::error_code ec;
    // Only the name is tested, and it holds style, variant and language but not the page. After a
    // change to the markup, old files here stay until removed, while the pictures folder is keyed
    // by a hash of the page. If the test itself fails, the picture is drawn.
    if (fs::exists(file, ec)) return;
    auto png = DemoPictures::draw(renderer, pictures, html, width, height, pixels);
    if (!png) return;  // tried again on the next call
    writeFile(file, *png);
}

}  // namespace

std::optional<std::string> shotCaption(int style, int variant, std::string_view lang) {
    if (style < 0 || static_cast<std::size_t>(style) >= shotStyles.size() ||
        !shotStyles[static_cast<std::size_t>(style)].caption)
        return std::nullopt;
    auto it = captions().find(std::string(lang));
    // The empty check also protects the remainder below from a division by zero.
    if (it == captions().end() || it->second.empty()) return std::nullopt;
    // With six captions, style 4 and variant 2 give entry 0, so neighbouring styles share captions
    // in shifted order.
    return it->second[static_cast<std::size_t>(style + variant) % it->second.size()];
}

std::string shotPage(const ShotStyle& style, const std::optional<std::string>& caption, int variant,
                     std::string_view lang) {
    // Ends in an open background property: the colour must be appended directly after it.
    const std::string body =
        "width:393px;height:852px;overflow:hidden;position:relative;"
        "font-family:-apple-system,'Hiragino Sans',sans-serif;background:";
    // Without a caption there is no phone either, and the app screen fills the page on its own
    // colour.
    if (!caption) return document(lang, body + std::string(style.ui), appScreen(style, variant));
    const std::string captionBlock =
        "<div class=\"caption\" style=\"padding:64px 30px 0;text-align:center;color:" +
        std::string(style.ink) + ";font-weight:800;font-size:36px;line-height:1.12;letter-spacing:-0.5px\">" +
        ComposerEngine::escape(*caption) + "</div>";
    // The phone is 720px tall with its padding and starts at 220, so its last 88px are cut off by
    // the page's overflow:hidden.
    const std::string phone =
        "<div class=\"phone\" style=\"position:absolute;left:46px;right:46px;top:220px;height:700px;"
        "border-radius:48px;background:#0C0F14;padding:10px\"><div style=\"height:100%;border-radius:40px;"
        "overflow:hidden;background:" +
        std::string(style.ui) + "\">" + appScreen(style, variant) + "</div></div>";
    return document(lang, body + std::string(style.bg), captionBlock + phone);
}

std::string iconPage(int style) {
    const ShotStyle& s = shotStyles[static_cast<std::size_t>(style) % shotStyles.size()];
    // The mark colour is also the icon's background, which makes mark boxes look like holes. A
    // white style takes its accent here, since the glyph is white. Both tests compare text, so the
    // colours in shotStyles must be spelt exactly this way.
    const std::string mark(s.bg == "#FFFFFF" ? s.accent : s.bg);
    const std::string glyph(s.bg == "#F3EFE6" ? s.accent : "#FFFFFF");
    std::string body;
    for (const Box& b : glyphs()[static_cast<std::size_t>(style) % glyphs().size()]) {
        const std::string& colour = b.mark ? mark : glyph;
        body += "<div style=\"position:absolute;box-sizing:border-box;left:" + px(b.left) +
                ";top:" + px(b.top) + ";width:" + px(b.width) + ";height:" + px(b.height) +
                ";border-radius:" + std::string(b.radius);
        // With border-box sizing the ring grows inwards: a 60px box with a 12px ring keeps a 36px
        // opening.
        if (b.ring > 0)
            body += ";border:" + px(b.ring) + " solid " + colour;
        else
            body += ";background:" + colour;
        if (b.rotate != 0) body += ";transform:rotate(" + std::to_string(b.rotate) + "deg)";
        body += "\"></div>";
    }
    return document("en", "width:120px;height:120px;position:relative;overflow:hidden;background:" + mark,
                    body);
}

void drawImages(const fs::path& into, ComposerRenderer* renderer, const std::optional<fs::path>& pictures) {
    fs::create_directories(into);
    // The shared renderer is asked for only when the caller passes none.
    ComposerRenderer& r = renderer ? *renderer : ComposerRenderer::shared();
    for (int style = 0; style < static_cast<int>(shotStyles.size()); ++style) {
        const ShotStyle& s = shotStyles[static_cast<std::size_t>(style)];
        for (auto lang : imageLanguages) {
            // An exception ends the whole run, but pictures already written stay, and the next
            // call passes over them.
            for (int variant = 0; variant < 3; ++variant)
                draw(r, pictures, into / shotName(style, variant, lang),
                     shotPage(s, shotCaption(style, variant, lang), variant, lang), shotWidth, shotHeight,
                     shotPixels);
        }
        draw(r, pictures, into / iconName(style), iconPage(style), iconSide, iconSide,
             static_cast<std::int64_t>(iconSide));
    }
}

}  // namespace stillbrook::DemoPreview
