#pragma once
// The demo search-result preview: the source that answers the preview from
// stored checks, two pools of invented competitors and pictures drawn ahead
// of time, the tables it shares with the pictures and the seed, the drawing
// of the pictures, and the seed that adds the Japanese storefront to a demo
// app. No network is ever asked.
#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "stillbrook/model/StoreApp.h"
#include "stillbrook/preview/PreviewImages.h"

namespace stillbrook {

class ComposerRenderer;
class Wrenlow;

namespace DemoPreview {

// The demo picture folder's name in the data folder.
inline constexpr std::string_view folder = "preview-demo";
// Prefix of the picture names the demo source hands out.
inline constexpr std::string_view scheme = "demo://";

// Ten invented Japanese competitors; built once.
const std::vector<StoreApp>& jpPool();
// Short subtitles of habit apps by language: "en" 14, "de" 14, "ja" 10.
const std::map<std::string, std::vector<std::string>>& subtitles();
// Six screenshot captions by language ("en", "de", "ja").
const std::map<std::string, std::vector<std::string>>& captions();

// The id read as an unsigned decimal number (an optional leading sign, as
// integer parsing takes it); none when it is not one.
std::optional<std::uint64_t> number(std::string_view id);
// One of the six picture styles: the id's number (7 when it has none) mod 6.
int styleIndex(std::string_view id);
// "de" for storefront "de", "ja" for "jp", "en" for every other.
std::string previewLanguage(std::string_view country);

// "icon-<style>.png" and "shot-<style>-<variant>-<language>.png".
std::string iconName(int style);
std::string shotName(int style, int variant, std::string_view lang);

// A picture style: page background, caption colour, app screen colour,
// highlight colour, and whether the screenshot carries a caption and phone.
struct ShotStyle {
    std::string_view bg;
    std::string_view ink;
    std::string_view ui;
    std::string_view accent;
    bool caption;
};
extern const std::array<ShotStyle, 6> shotStyles;
inline constexpr std::array<std::string_view, 3> imageLanguages{"en", "de", "ja"};

// The caption of a screenshot: captions entry (style + variant) mod 6 of the
// language; none for a style without captions or an unknown language.
std::optional<std::string> shotCaption(int style, int variant, std::string_view lang);
// The page of one screenshot (393 x 852) and of one icon (120 x 120).
std::string shotPage(const ShotStyle& style, const std::optional<std::string>& caption, int variant,
                     std::string_view lang);
std::string iconPage(int style);

// Draws every demo picture missing from the folder (made when absent): 54
// screenshots and 6 icons on a fresh folder. A file that exists counts as
// done. A render or write failure is thrown; a picture that does not encode
// is left out. `renderer`: the program's one renderer when none. `pictures`:
// a folder of earlier drawings to read and keep them in (DemoPictures).
void drawImages(const std::filesystem::path& into, ComposerRenderer* renderer = nullptr,
                const std::optional<std::filesystem::path>& pictures = std::nullopt);

// Adds the Japanese storefront to a demo app: the market, a Japanese listing,
// phrases and two days of checks, screen labels in its first screenshot set
// and the demo pictures. An unknown app id writes nothing.
void seed(Wrenlow& wrenlow, std::int64_t appId, ComposerRenderer* renderer = nullptr,
          const std::optional<std::filesystem::path>& pictures = std::nullopt);

}  // namespace DemoPreview

// The preview's source in snapshot mode: result orders from the app's stored
// checks and the demo pools, lookups from the pools, pictures from the demo
// folder only.
class DemoSearchPreviewSource final : public SearchPreviewSource {
public:
    // Keeps the facade alive for loads that outlive their page; reads its
    // query layer and the demo folder of its data folder. Creates nothing.
    DemoSearchPreviewSource(std::shared_ptr<Wrenlow> wrenlow, std::int64_t appId);

    const std::filesystem::path& dir() const { return dir_; }

    // Never fails.
    std::vector<StoreApp> order(const std::string& phrase, const std::string& country,
                                std::stop_token stop) override;
    // Never fails; ids that no pool holds get no item.
    PreviewLookup::Result lookup(const std::vector<std::string>& ids, const std::string& country,
                                 std::stop_token stop) override;
    // The bytes of a "demo://" picture of the folder; throws
    // StoreError::pageChanged for anything else.
    std::string image(const std::string& address, std::stop_token stop) override;

private:
    std::shared_ptr<Wrenlow> wrenlow_;
    std::filesystem::path dir_;
    std::int64_t appId_;
};

}  // namespace stillbrook
