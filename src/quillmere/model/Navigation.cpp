/*
 * Turns tabs into raw words and titles, and text back into tabs and app ids. tabFromRaw compares
 * through toRaw, so both directions share one spelling.
 */
#include "quillmere/model/Navigation.h"

#include <charconv>

namespace quillmere {

std::string_view toRaw(MainTab tab) {
    switch (tab) {
        case MainTab::board:
            return "board";
        case MainTab::map:
            return "map";
        case MainTab::competitors:
            return "competitors";
        case MainTab::optimize:
            return "optimize";
        case MainTab::history:
            return "history";
        case MainTab::screenshots:
            return "screenshots";
    }
    return "board";
}

std::optional<MainTab> tabFromRaw(std::string_view raw) {
    // A tab left out of allTabs would never be found; case counts, so "Board" gives nothing.
    for (MainTab tab : allTabs) {
        if (toRaw(tab) == raw) return tab;
    }
    return std::nullopt;
}

std::string_view tabTitle(MainTab tab) {
    switch (tab) {
        case MainTab::board:
            return "Board";
        case MainTab::map:
            return "Map";
        case MainTab::competitors:
            return "Competitors";
        case MainTab::optimize:
            return "Optimize";
        case MainTab::history:
            return "History";
        case MainTab::screenshots:
            return "Screenshots";
    }
    return "Board";
}

std::optional<std::int64_t> parseAppId(std::string_view text) {
    // One sign at most: "+12" and "-3" are numbers, "+-1" is not.
    std::string_view digits = text;
    // from_chars takes a minus but no plus, so the plus leaves text too, while a minus stays there
    // for the value.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        digits = text;
    } else if (!text.empty() && text.front() == '-') {
        digits.remove_prefix(1);
    }
    if (digits.empty()) return std::nullopt;
    // Refuses "+-1": with the plus gone, from_chars would read the rest as -1.
    for (char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
    }
    std::int64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // 9223372036854775808 is all digits but one past the largest value, so it gives nothing.
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace quillmere
