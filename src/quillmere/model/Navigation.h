#pragma once
// The window's navigation values: what the sidebar selected, which tab an
// app shows, and one board cell.
#include <QMetaType>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quillmere {

enum class MainTab { board, map, competitors, optimize, history, screenshots };

inline constexpr MainTab allTabs[] = {MainTab::board,    MainTab::map,     MainTab::competitors,
                                      MainTab::optimize, MainTab::history, MainTab::screenshots};

std::string_view toRaw(MainTab tab);
// Any other text gives nothing.
std::optional<MainTab> tabFromRaw(std::string_view raw);
// "Board", "Map" ... as the tab strip and the menu name them.
std::string_view tabTitle(MainTab tab);

struct Selection {
    enum class Kind { none, app, settings };
    Kind kind = Kind::none;
    std::int64_t appId = 0;

    static Selection none() { return {}; }
    static Selection settings() { return {Kind::settings, 0}; }
    static Selection app(std::int64_t id) { return {Kind::app, id}; }
    bool isApp() const { return kind == Kind::app; }
    bool operator==(const Selection&) const = default;
};

struct CellRef {
    std::int64_t keywordId = 0;
    std::string storefront;

    bool operator==(const CellRef&) const = default;
    auto operator<=>(const CellRef&) const = default;
};

// The signed 64-bit decimal the remembered app id must be: an optional sign
// and digits only, within range.
std::optional<std::int64_t> parseAppId(std::string_view text);

}  // namespace quillmere

Q_DECLARE_METATYPE(quillmere::Selection)
