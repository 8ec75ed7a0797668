// The demo preview's shared tables: the Japanese pool, the subtitles and
// captions, the picture styles and names, and the rules that pick them.
#include <charconv>

#include "stillbrook/demo/DemoPreview.h"
#include "stillbrook/demo/private/ContentParts.h"

namespace stillbrook::DemoPreview {

namespace {

StoreApp poolApp(std::string id, std::string name, int ratingCount) {
    return DemoSeed::parts::poolApp(std::move(id), std::move(name), ratingCount);
}

}  // namespace

// Sorted by rating count, largest first, and that order is the search order: topApps() takes the
// front of the list. Ids must be unique, because the preview source finds and de-duplicates apps
// by id.
const std::vector<StoreApp>& jpPool() {
    static const std::vector<StoreApp> pool{
        poolApp("1900000301", "まいにち習慣ノート", 12400), poolApp("1900000302", "Hibi: 毎日の目標", 8900),
        poolApp("1900000303", "つづけるカレンダー", 6100),  poolApp("1900000304", "Tsumiki 習慣化", 4300),
        poolApp("1900000305", "小さな習慣メモ", 2950),      poolApp("1900000306", "ルーティン手帳", 1800),
        poolApp("1900000307", "朝活タイマー Asa", 1240),    poolApp("1900000308", "ゴールメモ", 760),
        poolApp("1900000309", "Kobito 記録", 410),          poolApp("1900000310", "ひとこと日記", 120),
    };
    return pool;
}

// Needs a non-empty list for each language previewLanguage() can return: the preview source
// fetches it with at(), which throws on a missing key, and takes an index modulo the list's size.
// The lists may differ in length; Japanese has ten entries, the others fourteen.
const std::map<std::string, std::vector<std::string>>& subtitles() {
    static const std::map<std::string, std::vector<std::string>> table{
        {"en",
         {"Build routines that last", "Goals, habits & reminders", "Plan your day, every day",
          "Track habits and moods", "Simple daily checklist", "Small steps, big change",
          "Morning routine planner", "Habit tracker & journal", "Stay on track", "Daily goals made simple",
          "Your routine, one tap away", "Checklists for every day", "Write a line a day",
          "Habits with friends"}},
        {"de",
         {"Routinen, die bleiben", "Ziele & Gewohnheiten", "Plane jeden Tag", "Gewohnheiten & Stimmung",
          "Einfache Tagesliste", "Kleine Schritte, große Wirkung", "Morgenroutine planen",
          "Tracker & Tagebuch", "Dranbleiben leicht gemacht", "Tagesziele einfach", "Routine mit einem Tipp",
          "Listen für jeden Tag", "Eine Zeile am Tag", "Gewohnheiten mit Freunden"}},
        {"ja",
         {"続く習慣をつくる", "目標と習慣とリマインダー", "毎日の予定を整理", "習慣と気分を記録",
          "シンプルなチェックリスト", "小さな一歩を毎日", "朝のルーティン", "習慣トラッカーと日記",
          "続けるコツ", "毎日の目標をシンプルに"}},
    };
    return table;
}

// Covers the same three languages as previewLanguage(), with six captions in each.
const std::map<std::string, std::vector<std::string>>& captions() {
    static const std::map<std::string, std::vector<std::string>> table{
        {"en",
         {"Build habits that last", "Track every single day", "Reach your goals", "Stay on track",
          "Plan your whole day", "Small steps, big wins"}},
        {"de",
         {"Gewohnheiten, die halten", "Jeden Tag im Blick", "Ziele erreichen", "Dranbleiben",
          "Plane deinen Tag", "Kleine Schritte"}},
        {"ja",
         {"続く習慣をつくる", "毎日をしっかり記録", "目標を達成しよう", "習慣を続けよう", "1日の予定を整理",
          "小さな一歩から"}},
    };
    return table;
}

// The array's length is the divisor in styleIndex() and the position ends up in the picture names,
// so adding, removing or reordering styles changes which pictures an app id leads to.
const std::array<ShotStyle, 6> shotStyles{{
    {"#13233F", "#FFFFFF", "#F4F6FA", "#5AA9FF", true},
    {"#F3EFE6", "#1B1B1B", "#FFFFFF", "#E0663A", true},
    {"#2E9B5A", "#FFFFFF", "#FFFFFF", "#2E9B5A", true},
    {"#5A3FD1", "#FFFFFF", "#FFFFFF", "#5A3FD1", true},
    {"#FFFFFF", "#111111", "#FFFFFF", "#3A7BEA", false},
    {"#FF6B57", "#FFFFFF", "#FFFFFF", "#FF6B57", true},
}};

// Accepts a whole decimal id or nothing: "+5" gives 5 and "-0" gives 0, while "-5", "12a" and a
// value past 64 bits give none.
std::optional<std::uint64_t> number(std::string_view id) {
    // Integer parsing takes one leading sign; below zero there is no unsigned
    // number, so a minus leaves only "-0".
    bool negative = false;
    if (!id.empty() && (id.front() == '+' || id.front() == '-')) {
        negative = id.front() == '-';
        id.remove_prefix(1);
    }
    // Catches both an empty id and a lone sign.
    if (id.empty()) return std::nullopt;
    std::uint64_t value = 0;
    // from_chars takes no sign for an unsigned type, so a second one, as in "+-5", fails here. It
    // also stops quietly at the first non-digit, which is why the end pointer is compared too.
    const auto [end, error] = std::from_chars(id.data(), id.data() + id.size(), value);
    if (error != std::errc() || end != id.data() + id.size()) return std::nullopt;
    if (negative && value != 0) return std::nullopt;
    return value;
}

// The result is always a valid index into shotStyles. Id "1900000301" leaves 5 when divided by 6;
// an id that is no number counts as 7 and gets style 1.
int styleIndex(std::string_view id) {
    return static_cast<int>(number(id).value_or(7) % shotStyles.size());
}

// Maps a storefront to a text language, hence "jp" to "ja". The match is case-sensitive, and other
// storefronts fall back to English.
std::string previewLanguage(std::string_view country) {
    if (country == "de") return "de";
    if (country == "jp") return "ja";
    return "en";
}

std::string iconName(int style) {
    return "icon-" + std::to_string(style) + ".png";
}

// Style 5, variant 0 in Japanese gives "shot-5-0-ja.png". The name must stay free of slashes,
// because the preview source refuses to load one that has any.
std::string shotName(int style, int variant, std::string_view lang) {
    return "shot-" + std::to_string(style) + "-" + std::to_string(variant) + "-" + std::string(lang) + ".png";
}

}  // namespace stillbrook::DemoPreview
