// The composer pages whose pictures depend on slow loads: the store search
// preview, its wall of neighbouring results, the captions page with canned
// AI caption ideas and the shot editor with part of a caption selected.
#include <QCoreApplication>
#include <QLayout>
#include <QWidget>
#include <climits>
#include <string_view>

#include "quillmere/captions/CaptionsModel.h"
#include "quillmere/composer/ComposerHooks.h"
#include "quillmere/composer/ComposerThumbs.h"
#include "quillmere/parts/HighlightField.h"
#include "quillmere/preview/SearchPreviewModel.h"
#include "quillmere/snapshot/Snapshot.h"
#include "quillmere/snapshot/SnapshotArgs.h"
#include "quillmere/snapshot/SnapshotComposer.h"

namespace quillmere {

namespace {

// Three shots of the demo habit tracker (daily list, streak, calendar), three
// ideas each, in the form the caption-idea reader takes.
const std::string englishIdeas =
    R"json({"shots":[{"shot":1,"ideas":[{"caption":"Your **whole day** in one list","subline":"Tick off each habit as you go through the day","pattern":"outcome"},{"caption":"**Finally**, habits that stick","subline":"","pattern":"finally"},{"caption":"**Plan** it. **Do** it.","subline":"Small steps, every single day!","pattern":"verb-pair"}]},{"shot":2,"ideas":[{"caption":"Never **break the chain** again","subline":"Streaks keep you going when motivation dips","pattern":"never-again"},{"caption":"**120 days** and counting","subline":"Watch every streak grow day by day","pattern":"number"},{"caption":"For people who **show up**","subline":"Your streak, your proof","pattern":"identity"}]},{"shot":3,"ideas":[{"caption":"See your **month** at a glance","subline":"Every good day marked in colour.","pattern":"outcome"},{"caption":"**Finally**, progress you can see","subline":"A calendar that tells the story","pattern":"finally"},{"caption":"**Look back**. **Keep going**.","subline":"Your calendar remembers it all for you","pattern":"verb-pair"}]}]})json";
// Keeps the English text's structure: the same shots, the same number of ideas and the same
// patterns in the same order, so both languages fill the page alike. The raw string lets the JSON
// quotes stand unescaped.
const std::string germanIdeas =
    R"json({"shots":[{"shot":1,"ideas":[{"caption":"Dein **ganzer Tag** in einer Liste","subline":"Hake jede Gewohnheit einfach ab","pattern":"outcome"},{"caption":"**Endlich** Gewohnheiten, die bleiben","subline":"","pattern":"finally"},{"caption":"**Planen**. **Machen**.","subline":"Kleine Schritte, jeden Tag","pattern":"verb-pair"}]},{"shot":2,"ideas":[{"caption":"Nie wieder eine **Serie reißen**","subline":"Deine Serie hält dich am Ball","pattern":"never-again"},{"caption":"**120 Tage** und es geht weiter","subline":"Sieh jede Serie Tag für Tag wachsen","pattern":"number"},{"caption":"Für alle, die **dranbleiben**","subline":"Deine Serie ist dein Beleg","pattern":"identity"}]},{"shot":3,"ideas":[{"caption":"Dein **Monat** auf einen Blick","subline":"Jeder gute Tag in Farbe markiert!","pattern":"outcome"},{"caption":"**Endlich** Fortschritt, den du siehst","subline":"Ein Kalender, der es erzählt","pattern":"finally"},{"caption":"**Zurückschauen**. **Weitermachen**.","subline":"Dein Kalender merkt sich alles","pattern":"verb-pair"}]}]})json";

// More than one pass, so that loads or thumbnails started by a layout or a repaint are waited for
// in the next one.
constexpr int passes = 4;
// Applies to each of the two waits in a pass, so settling can take up to about 4 × (30 + 30 + 0.5)
// = 242 seconds.
constexpr double loadBound = 30;
// Spent in every pass even when nothing is loading, so settling takes about two seconds at least.
constexpr double passPause = 0.5;

}  // namespace

// Also decides in SnapshotComposer::seed whether the demo preview data is written. A name added
// here needs its own branch in configure, or it opens the highlight editor.
const std::set<std::string>& SnapshotPreview::screens() {
    static const std::set<std::string> names = {"screenshots-preview", "screenshots-wall",
                                                "screenshots-captions", "screenshots-highlight"};
    return names;
}

// Tests only the start of the text and minds case: "de-DE" and "de" give German, "ja" and "en-US"
// English.
const std::string& SnapshotPreview::cannedIdeas(const std::string& locale) {
    return locale.rfind("de", 0) == 0 ? germanIdeas : englishIdeas;
}

// SnapshotComposer::configure calls this after choosing its own start values, so a shot index set
// here replaces its 4; the preview and wall screens keep that 4.
void SnapshotPreview::configure(const std::string& screen) {
    if (!screens().count(screen)) return;
    PreviewHooks::country = SnapshotArgs::value("--pv-country");
    // Cleared first, so a missing, unreadable or too large value leaves no index instead of an
    // earlier one.
    PreviewHooks::phraseIndex.reset();
    if (auto text = SnapshotArgs::value("--pv-phrase")) {
        // The option is read as 64 bits but kept as an int; 3000000000 parses yet is ignored here,
        // as a plain conversion would change its value.
        if (auto index = SnapshotArgs::integer(*text); index && *index >= INT_MIN && *index <= INT_MAX)
            PreviewHooks::phraseIndex = int(*index);
    }
    PreviewHooks::dark = SnapshotArgs::flag("--pv-dark");
    PreviewHooks::storeNow = SnapshotArgs::flag("--pv-now");
    PreviewHooks::squint = SnapshotArgs::flag("--pv-squint");
    // The one inverted flag: the ad slot shows unless --pv-noad is given.
    PreviewHooks::adSlot = !SnapshotArgs::flag("--pv-noad");

    if (screen == "screenshots-preview") {
        PreviewHooks::page = ComposerPage::preview();
    } else if (screen == "screenshots-wall") {
        // The wall is a state of the preview page, not a page of its own. This function only turns
        // it on; resetHooks turns it off.
        PreviewHooks::page = ComposerPage::preview();
        PreviewHooks::wall = true;
    } else if (screen == "screenshots-captions") {
        PreviewHooks::page = ComposerPage::captions();
        ComposerHooks::selectIndex = 0;
        // The language comes from the option itself, because ComposerHooks::locale takes it only
        // after this function has returned.
        if (SnapshotArgs::flag("--pv-ai"))
            PreviewHooks::aiAnswer = cannedIdeas(SnapshotArgs::value("--locale").value_or("en-US"));
    } else {
        // Only "screenshots-highlight" gets here, since the check at the top lets no other name
        // through. The selection needs the first shot's editor open.
        ComposerHooks::openEditor = true;
        ComposerHooks::selectIndex = 0;
        PreviewHooks::highlightSelect = stillbrook::CharRange{0, 6};
    }
}

// A wait that reaches its bound does not end the run: the remaining steps and passes go on, and
// the picture shows whatever has loaded.
void SnapshotPreview::settle(QWidget& host) {
    for (int pass = 0; pass < passes; ++pass) {
        Snapshot::pumpUntil([] { return P2aLoads::pending <= 0 && SearchPreviewModel::running() <= 0; },
                            loadBound);
        SnapshotComposer::waitForThumbnails(loadBound);
        // Applies a pending layout now, so the pump that follows draws the new geometry. A host
        // without a layout skips this.
        if (auto* layout = host.layout()) layout->activate();
        Snapshot::pump(passPause);
    }
}

}  // namespace quillmere
