#include "stillbrook/demo/DemoPictures.h"

#include <fmt/format.h>
#include <unistd.h>

#include <fstream>
#include <string_view>
#include <system_error>

#include "stillbrook/composer/ComposerImageIO.h"
#include "stillbrook/composer/ComposerRenderer.h"
#include "stillbrook/composerbase/ComposerAssets.h"
#include "stillbrook/model/TextTools.h"

namespace stillbrook::DemoPictures {

namespace fs = std::filesystem;

namespace {

// The largest demo picture (an iPad page at 1640 pixels) is well under this;
// a larger file is no picture of ours and is drawn again.
constexpr std::size_t maxFileBytes = 32 * 1024 * 1024;
// Raised when the drawing of the pages changes what a stored picture means.
constexpr int layout = 1;

// A PNG file ends with its empty end chunk: a cut-off file does not.
bool whole(std::string_view png) {
    static constexpr std::string_view end{"\0\0\0\0IEND\xAE\x42\x60\x82", 12};
    return png.size() > end.size() && png.substr(png.size() - end.size()) == end;
}

void store(const fs::path& file, const std::string& png) {
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    if (ec) return;
    const fs::path aside =
        file.parent_path() / fmt::format(".{}.{}.part", file.filename().string(), ::getpid());
    {
        std::ofstream out(aside, std::ios::binary | std::ios::trunc);
        out.write(png.data(), static_cast<std::streamsize>(png.size()));
        out.close();
        if (!out) {
            fs::remove(aside, ec);
            return;
        }
    }
    fs::rename(aside, file, ec);
    if (ec) fs::remove(aside, ec);
}

}  // namespace

fs::path fileFor(const fs::path& folder, const std::string& html, double logicalWidth, double logicalHeight,
                 std::int64_t pixelWidth) {
    const std::string key =
        fmt::format("{}|{}|{}|{}|{}", layout, logicalWidth, logicalHeight, pixelWidth, html);
    return folder / (TextTools::stableHashHex(key) + ".png");
}

std::optional<std::string> draw(ComposerRenderer& renderer, const std::optional<fs::path>& folder,
                                const std::string& html, double logicalWidth, double logicalHeight,
                                std::int64_t pixelWidth) {
    const std::int64_t pixelHeight = ComposerRenderer::heightFor(logicalWidth, logicalHeight, pixelWidth);
    std::optional<fs::path> file;
    if (folder) {
        file = fileFor(*folder, html, logicalWidth, logicalHeight, pixelWidth);
        if (auto bytes = ComposerAssets::readAtMost(*file, maxFileBytes)) {
            // Only a whole picture of the right size stands for the drawing.
            const auto info = ComposerImageIO::infoOf(*bytes);
            if (info && info->width == pixelWidth && info->height == pixelHeight && whole(*bytes))
                return bytes;
        }
    }
    const Bitmap image = renderer.renderPage(html, logicalWidth, logicalHeight, pixelWidth);
    auto png = ComposerImageIO::encode(image, ComposerFormat::png);
    if (png && file) store(*file, *png);
    return png;
}

}  // namespace stillbrook::DemoPictures
