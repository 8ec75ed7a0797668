/*
 * Draws the demo pages into stored pictures, then creates a shot set through the composer's
 * storage and fills in its texts. seed turns locales into languages, has renderScreens store the
 * pictures, and only then creates the set, so a failure or stop while drawing leaves no set
 * behind. Pictures and shots meet by key: the same key is built when a picture is stored and when
 * a shot looks for it.
 */
#include "stillbrook/demo/DemoComposer.h"

#include <set>
#include <utility>

#include "stillbrook/composer/ComposerImageIO.h"
#include "stillbrook/composer/ComposerRenderer.h"
#include "stillbrook/composer/ScreenFiles.h"
#include "stillbrook/composer/ShotSet.h"
#include "stillbrook/composerbase/ComposerAssets.h"
#include "stillbrook/composerbase/ComposerSize.h"
#include "stillbrook/demo/DemoPictures.h"
#include "stillbrook/facade/Wrenlow.h"
#include "stillbrook/facade/composer/ComposerWork.h"
#include "stillbrook/model/Error.h"

namespace stillbrook::DemoComposer {

namespace {

// Our own pages: a larger file is no demo page and is skipped unread.
constexpr std::size_t maxPageBytes = 1024 * 1024;

// The views point at string literals in the table below, so they stay valid for the whole run.
struct Captions {
    // Caption first, subcaption second, by shot position; the order must follow `kinds`, or a
    // caption lands over the wrong screen.
    std::array<std::pair<std::string_view, std::string_view>, 6> shots;
    std::string_view figureLabel;
    std::string_view tag;
};

const std::map<std::string_view, Captions>& captions() {
    // A language needs an entry here and a locale in language(); with only one of the two, seed
    // gives its shots no texts.
    static const std::map<std::string_view, Captions> table{
        {"en",
         {{{{"Habits that **stick**", "The habit tracker that takes one tap a day"},
            {"Never break a **streak**", "Streak tracker with reminders that keep you going"},
            {"Watch your **calendar** fill", "A habit calendar for every goal"},
            {"Your month, **at a glance**", "Every habit, every day, one view"},
            {"**21 days** and counting", "See your best runs and keep them"},
            {"Six habits, **one tap** each", "Check in from Today in seconds"}}},
          "days in a row",
          "21 days"}},
        {"de",
         {{{{"Gewohnheiten, die **bleiben**", "Der Gewohnheiten-Tracker mit einem Tipp am Tag"},
            {"Nie mehr die **Serie** brechen", "Serien-Tracker mit Erinnerungen"},
            {"Sieh deinen **Kalender** wachsen", "Ein Gewohnheitskalender für jedes Ziel"},
            {"Dein Monat **auf einen Blick**", "Jede Gewohnheit, jeder Tag"},
            {"**21 Tage** und mehr", "Sieh deine besten Serien"},
            {"Sechs Gewohnheiten, **ein Tipp**", "In Sekunden abgehakt"}}},
          "Tage am Stück",
          "21 Tage"}},
        {"ja",
         {{{{"習慣が**続く**", "1日1タップの習慣トラッカー"},
            {"連続記録を**守る**", "リマインダー付きの連続記録"},
            {"カレンダーが**埋まる**", "目標ごとの習慣カレンダー"},
            {"1か月を**ひと目で**", "すべての習慣を1画面に"},
            {"**21日**連続達成", "自己ベストを更新しよう"},
            {"6つの習慣を**ワンタップ**で", "今日の記録は数秒で完了"}}},
          "日連続",
          "21日"}},
        {"fr",
         {{{{"Des habitudes qui **durent**", "Le suivi d’habitudes en un geste par jour"},
            {"Ne cassez plus **votre série**", "Suivi de séries avec rappels"},
            {"Votre **calendrier** se remplit", "Un calendrier d’habitudes pour chaque objectif"},
            {"Votre mois **d’un coup d’œil**", "Chaque habitude, chaque jour"},
            {"**21 jours** et ça continue", "Vos meilleures séries, gardées"},
            {"Six habitudes, **un geste**", "Cochez en quelques secondes"}}},
          "jours d’affilée",
          "21 jours"}},
        {"pt",
         {{{{"Hábitos que **ficam**", "O rastreador de hábitos com um toque por dia"},
            {"Nunca perca a **sequência**", "Sequências com lembretes"},
            {"Veja seu **calendário** encher", "Um calendário de hábitos para cada meta"},
            {"Seu mês **num relance**", "Cada hábito, cada dia"},
            {"**21 dias** seguidos", "Veja suas melhores sequências"},
            {"Seis hábitos, **um toque**", "Marque tudo em segundos"}}},
          "dias seguidos",
          "21 dias"}},
    };
    return table;
}

// "en", "calendar" and "-ipad" give "en/calendar-ipad", which is both the map key and the page's
// path under demo/ before ".html".
std::string screenKey(std::string_view lang, std::string_view kind, std::string_view suffix) {
    return std::string(lang) + "/" + std::string(kind) + std::string(suffix);
}

// A key without a picture is an ordinary case, since renderScreens skips pages; that screen then
// stays empty in the shot.
std::optional<std::string> entry(const ScreenMap& screens, const std::string& key) {
    auto it = screens.find(key);
    if (it == screens.end()) return std::nullopt;
    return it->second;
}

}  // namespace

const std::vector<std::string>& locales() {
    static const std::vector<std::string> list{"en-US", "de-DE", "ja", "fr-FR", "pt-BR"};
    return list;
}

// Matches the whole locale: "en-US" gives "en", but "en-GB" or a bare "en" gives none.
std::optional<std::string> language(std::string_view locale) {
    static const std::map<std::string_view, std::string_view> table{
        {"en-US", "en"}, {"de-DE", "de"}, {"ja", "ja"}, {"fr-FR", "fr"}, {"pt-BR", "pt"}};
    auto it = table.find(locale);
    if (it == table.end()) return std::nullopt;
    return std::string(it->second);
}

std::optional<ShotText> text(std::string_view lang, std::size_t position) {
    auto it = captions().find(lang);
    if (it == captions().end() || position >= it->second.shots.size()) return std::nullopt;
    const Captions& c = it->second;
    ShotText t;
    t.caption = std::string(c.shots[position].first);
    t.subcaption = std::string(c.shots[position].second);
    // The same in every language, and equal to the 21 in each tag of the table; change them
    // together.
    t.figure = "21";
    t.figureLabel = std::string(c.figureLabel);
    t.tag = std::string(c.tag);
    return t;
}

Drawing Drawing::standard() {
    return Drawing{ComposerAssets::root(), nullptr, std::nullopt};
}

ScreenMap renderScreens(const ScreenFiles& files, const std::vector<std::string>& langs,
                        const Drawing& drawing, std::stop_token stop) {
    // A null renderer means the shared one, looked up at the call and not when the Drawing is
    // made.
    ComposerRenderer& renderer = drawing.renderer ? *drawing.renderer : ComposerRenderer::shared();
    // The six positions use four kinds, as "today" and "calendar" come twice. The set draws each
    // page once per language and device, so five languages make at most 40 pictures.
    const std::set<std::string_view> distinctKinds(kinds.begin(), kinds.end());
    ScreenMap screens;
    for (const auto& lang : langs) {
        for (auto kind : distinctKinds) {
            for (const auto& device : devices) {
                // Asked before each page, so a stop waits for one page at most. Pictures already
                // added are not removed here.
                if (stop.stop_requested()) throw CancellationError();
                const std::string name = screenKey(lang, kind, device.suffix);
                auto page = ComposerAssets::urlIn(drawing.pages, "demo/" + name + ".html");
                if (!page) continue;
                auto html = ComposerAssets::readAtMost(*page, maxPageBytes);
                if (!html) continue;
                auto png = DemoPictures::draw(renderer, drawing.pictures, *html, device.width, device.height,
                                              device.pixelWidth);
                if (!png) continue;
                screens[name] = files.add(*png, "png");
            }
        }
    }
    return screens;
}

std::int64_t seed(Wrenlow& wrenlow, std::int64_t appId, const std::string& templateId,
                  const std::vector<std::string>& locales, const Drawing& drawing, std::stop_token stop) {
    const ScreenFiles files(wrenlow.dataDir());
    // A locale without a language adds nothing here and gets no texts below, but is still passed
    // on as one of the set's locales.
    std::vector<std::string> langs;
    for (const auto& locale : locales)
        if (auto lang = language(locale)) langs.push_back(*lang);
    const ScreenMap screens = renderScreens(files, langs, drawing, stop);

    const std::int64_t id = wrenlow.composer().createShotSet(
        appId, "Main", templateId, locales, ComposerSizes::defaults(true), static_cast<int>(kinds.size()));
    auto set = wrenlow.composer().shotSet(id);
    // With no set to fill, the caller still gets the id of the one just created.
    if (!set) return id;
    for (std::size_t p = 0; p < set->shots.size(); ++p) {
        Shot& shot = set->shots[p];
        for (const auto& locale : locales) {
            auto lang = language(locale);
            if (!lang) continue;
            auto t = text(*lang, p);
            if (!t) continue;
            // The remainder keeps the index within `kinds` whatever number of shots the stored set
            // has; text() already gives none past the sixth.
            const std::string_view kind = kinds[p % kinds.size()];
            // Relies on the order of `devices`: phone first, iPad second.
            t->screen = entry(screens, screenKey(*lang, kind, devices[0].suffix));
            t->screenIpad = entry(screens, screenKey(*lang, kind, devices[1].suffix));
            shot.texts[locale] = std::move(*t);
        }
        // Positions 2 and 3 both show the calendar page; the crop makes the second show only a
        // part of it.
        if (p == croppedShot) shot.options.crop = calendarCrop;
    }
    // Texts and crop exist only in memory until this call.
    wrenlow.composer().saveShotSet(*set);
    return id;
}

}  // namespace stillbrook::DemoComposer
