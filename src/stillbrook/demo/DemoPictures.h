#pragma once
// The demo's pictures as PNG bytes, drawn by the composer's renderer from
// pages that are the same from one seed to the next. With a folder of drawn
// pictures, a seed reads what an earlier one drew instead of drawing every
// page anew: the snapshot mode seeds a fresh demo for each of its pictures,
// and the drawing was most of a composer picture's time.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace stillbrook {

class ComposerRenderer;

namespace DemoPictures {

// The page drawn at that logical size and pixel width, as PNG bytes. With a
// folder: a file there that decodes to the picture's size is read instead of
// drawing; a drawn picture is stored in it (written aside and renamed, so a
// reader beside it never sees half a file; a failed store only costs the
// next seed a drawing). A render failure is thrown; none when the picture
// does not encode.
std::optional<std::string> draw(ComposerRenderer& renderer,
                                const std::optional<std::filesystem::path>& folder, const std::string& html,
                                double logicalWidth, double logicalHeight, std::int64_t pixelWidth);

// The file that holds the page's picture in the folder: named by a hash of the
// page and its sizes.
std::filesystem::path fileFor(const std::filesystem::path& folder, const std::string& html,
                              double logicalWidth, double logicalHeight, std::int64_t pixelWidth);

}  // namespace DemoPictures

}  // namespace stillbrook
