// The catalogue of screen names and the state each one sets, over a seeded
// demo database or over a copy of a named one.
#include <algorithm>
#include <ostream>
#include <set>

#include "quillmere/model/AIState.h"
#include "quillmere/model/AppModel.h"
#include "quillmere/model/BoardModel.h"
#include "quillmere/model/MapModel.h"
#include "quillmere/model/Navigation.h"
#include "quillmere/model/OptimizeModel.h"
#include "quillmere/model/SettingsModel.h"
#include "quillmere/model/SheetsModel.h"
#include "quillmere/settings/SettingsView.h"
#include "quillmere/settings/SupportSheet.h"
#include "quillmere/snapshot/Snapshot.h"
#include "quillmere/snapshot/SnapshotArgs.h"
#include "quillmere/snapshot/SnapshotComposer.h"
#include "stillbrook/asc/Publisher.h"
#include "stillbrook/facade/Wrenlow.h"
#include "stillbrook/facade/audits/AuditWork.h"
#include "stillbrook/facade/data/DataWork.h"
#include "stillbrook/facade/keywords/KeywordWork.h"
#include "stillbrook/facade/reports/ReportWork.h"
#include "stillbrook/facade/setup/SettingsWork.h"
#include "stillbrook/log/Log.h"
#include "stillbrook/model/Clock.h"
#include "stillbrook/model/JSON.h"
#include "stillbrook/model/Listing.h"
#include "stillbrook/model/PlainError.h"
#include "stillbrook/searchads/AppleAdsWeb.h"

namespace quillmere {

namespace {

using stillbrook::AppKind;

// Serves configureDemo, which looks for the focus app in it, and fillIcons, which walks it. On a
// failed read both get an empty list, so their loops do nothing and the run goes on.
std::vector<stillbrook::TrackedApp> allApps(stillbrook::Wrenlow& wrenlow) {
    try {
        return wrenlow.keywords().apps();
    } catch (const std::exception&) {
        // Apps that cannot be read: the screens show none.
        return {};
    }
}

// Gives the first row whose label matches exactly, or null when no board is loaded or no row
// matches. The pointer leads into the board the model is showing, so callers take the keyword's id
// from it at once and do not keep it across a reload.
const stillbrook::BoardRow* rowLabelled(const AppModel& model, const std::string& label) {
    if (!model.shown().board()) return nullptr;
    for (const auto& row : model.shown().board()->rows)
        if (row.keyword.label == label) return &row;
    return nullptr;
}

// Turns a label into the reference a cell selection needs. The storefront is taken as given,
// without a look at the row's cells. An unknown label gives nullopt, which callers pass straight
// on as the selection.
std::optional<CellRef> cell(const AppModel& model, const std::string& label, const std::string& storefront) {
    const auto* row = rowLabelled(model, label);
    if (!row) return std::nullopt;
    return CellRef{row->keyword.id, storefront};
}

// The top apps of the newest United States reading of the keyword.
std::optional<std::vector<stillbrook::StoreApp>> newestTopApps(stillbrook::Wrenlow& wrenlow,
                                                               const std::string& label) {
    try {
        auto text = wrenlow.data().newestUSTopApps(label);
        // No stored reading and a failed read both end as nullopt, so the add-app sheet gets no
        // prefill in either case.
        if (!text) return std::nullopt;
        return stillbrook::JSON::decode<std::vector<stillbrook::StoreApp>>(*text);
    } catch (const std::exception&) {
        // Top apps that cannot be read: the screen shows none.
        return std::nullopt;
    }
}

void showTab(AppModel& model, MainTab tab) {
    model.setTab(tab);
}

// The store is switched first, so that the reload already works for Google Play. Callers that look
// up rows must do so after this, on the reloaded board.
void usePlay(AppModel& model) {
    model.switchStore("play");
    model.reloadCurrent();
}

// Builds on demoAI and then changes part of what it set, so the demoAI call has to stay first: run
// later, it would put back the claude test that is erased here.
void settingsAI(AppModel& model) {
    Snapshot::demoAI(model);
    // Claude in API-key mode: no plan test to show.
    model.settingsModel().setAIKeyMode("claude", true);
    AIState& ai = AIState::shared();
    ai.tests.erase("claude");
    stillbrook::AIPolicy policy;
    policy.providers["codex"] = {false,
                                 "Codex CLI is paused in Tessarine while we check a change on our side."};
    ai.policy = policy;
    // demoAI has announced once already, but before the erased test and the new policy. This
    // second call tells listeners of those changes, which were made directly on the shared state.
    ai.announce();
}

void alertsCard(AppModel& model) {
    stillbrook::AlertSettings alerts;
    alerts.enabled = true;
    alerts.moveThreshold = 10;
    alerts.top10 = alerts.moves = alerts.competitors = true;
    model.settingsModel().alerts().showAlertSettings(alerts);
    // The anchor is assigned through a returned reference and lives outside the model, so it stays
    // set after this function ends.
    SettingsView::snapshotAnchor() = "alerts";
    model.select(Selection::settings());
}

}  // namespace

// Sets the state for one demo screen. The common start (researcher closed, focus app selected)
// comes before the branches, because some of them read the selected app's board and others replace
// the selection. It returns false just for a name no branch takes, after writing the sentence
// about unknown screens to `lines`, where run passes its refusals stream.
bool Snapshot::configureDemo(AppModel& model, stillbrook::Wrenlow& wrenlow, const std::string& screen,
                             const stillbrook::DemoSeed::Focus& focus, std::ostream& lines) {
    const auto apps = allApps(wrenlow);
    std::optional<stillbrook::TrackedApp> focusApp;
    // Matched by store id, since the database id is given out on seeding. With no match focusApp
    // stays empty, nothing is selected here, and the branches still run with what the model shows.
    for (const auto& app : apps)
        if (app.storeId == focus.mainStoreId) {
            focusApp = app;
            break;
        }
    model.sheets().setResearcherOpen(false);
    if (focusApp) model.select(Selection::app(focusApp->id));

    const std::string& s = screen;
    if (s == "board") {
        showTab(model, MainTab::board);
        // The cell is looked up on the board of the app selected above. If the focus keyword has
        // no row there, the selection is set to nullopt and the board is drawn without a selected
        // cell.
        model.shown().setSelectedCell(cell(model, focus.keyword, "us"));
    } else if (s == "board-full") {
        showTab(model, MainTab::board);
    } else if (s == "board-scrolled") {
        showTab(model, MainTab::board);
        model.sheets().setResearcherOpen(true);
        model.boardModel().boardStartAtEnd = true;
    } else if (s == "map") {
        showTab(model, MainTab::map);
        const auto* row = rowLabelled(model, focus.keyword);
        // A missing row clears the hover rather than leaving an earlier one. Both arms of the
        // choice are spelled as optionals because an id and nullopt have no common type of their
        // own.
        model.mapModel().setMapHover(row ? std::optional<std::int64_t>(row->keyword.id) : std::nullopt);
    } else if (s == "map-us") {
        showTab(model, MainTab::map);
        model.mapModel().setMapMarket("us");
    } else if (s == "map-inspector") {
        showTab(model, MainTab::map);
        model.shown().setSelectedCell(cell(model, focus.headKeyword, "us"));
    } else if (s == "competitors") {
        showTab(model, MainTab::competitors);
        model.sheets().setResearcherOpen(true);
    } else if (s == "optimize" || s == "optimize-localize" || s == "optimize-create" ||
               s == "optimize-publish") {
        showTab(model, MainTab::optimize);
        // optimize opens step 1 and optimize-localize step 2; optimize-create and optimize-publish
        // share step 3. The publish screen differs from create by the plan set on the next line,
        // which is nullopt when demoPlan finds no audit to build from.
        model.optimizeModel().setAuditStep(s == "optimize" ? 1 : s == "optimize-localize" ? 2 : 3);
        if (s == "optimize-publish") model.sheets().setPublishPlan(demoPlan(wrenlow, focusApp));
    } else if (s == "history") {
        showTab(model, MainTab::history);
    } else if (s == "board-play" || s == "map-play") {
        // The tab is set before usePlay, so the reload that follows the store switch happens with
        // the wanted tab already current.
        showTab(model, s == "board-play" ? MainTab::board : MainTab::map);
        usePlay(model);
    } else if (s == "details") {
        showTab(model, MainTab::board);
        model.sheets().setDetailsOpen(true);
    } else if (s == "brainstorm") {
        // The first brainstorm app replaces the focus app as the selection. If there is none, the
        // focus app selected above stays.
        for (const auto& app : apps)
            if (app.kind == AppKind::brainstorm) {
                model.select(Selection::app(app.id));
                break;
            }
    } else if (s == "settings-reports") {
        model.select(Selection::settings());
        model.sheets().setReportsConfirm(focusApp);
    } else if (s == "settings") {
        model.select(Selection::settings());
        demoAI(model);
    } else if (s == "settings-ai") {
        model.select(Selection::settings());
        settingsAI(model);
    } else if (s == "add-app") {
        showTab(model, MainTab::board);
        // The query and the prefill come from the same keyword, so the results shown belong to the
        // text in the field. Both are set before the sheet is opened.
        model.sheets().addAppQuery = focus.keyword;
        model.sheets().addAppPrefill = newestTopApps(wrenlow, focus.keyword);
        model.sheets().setAddAppOpen(true);
    } else if (s == "researcher") {
        showTab(model, MainTab::board);
        model.sheets().setResearcherOpen(true);
    } else if (s == "welcome") {
        // For this name run leaves the new database unseeded, so the AI state is what has to be
        // supplied here.
        demoAI(model);
    } else if (s == "board-changes" || s == "board-changes-closed") {
        showTab(model, MainTab::board);
        // keepDemoChanges reloads the current app, so it comes before the changes are opened or
        // closed; the open state is then set on the board that will be drawn.
        keepDemoChanges(model, wrenlow);
        model.boardModel().setChangesOpen(s == "board-changes");
    } else if (s == "settings-alerts") {
        alertsCard(model);
    } else if (s == "export") {
        showTab(model, MainTab::board);
        model.sheets().setExportOpen(true);
    } else if (s == "about" || s == "help" || s == "move-failed" || s == "report-problem" ||
               s == "send-feedback" || s == "report-html" || s == "report-pdf" || s == "report-csv") {
        // These names only choose the board as the background. The rest happens later in run: the
        // note for move-failed, the support sheets through configureSupportScreens, and the report
        // files through writeReport.
        showTab(model, MainTab::board);
    } else if (s.starts_with("screenshots") || s.starts_with("composer-")) {
        SnapshotComposer::configure(model, s);
    } else {
        // run has already checked the name with knownScreen, so a plain name gets here if it is
        // listed in screenNames but has no branch above. A new demo screen needs both.
        lines << unknownScreen(screen, false) << std::endl;
        return false;
    }
    return true;
}

// Each list is built once, on first use, and returned by reference to a static, so the reference
// stays valid. Both lists must be sorted, because knownScreen searches them by halves; a name
// appended after the sort could be missed.
const std::vector<std::string>& Snapshot::screenNames(bool namedDatabase) {
    // What both draw: the window's own pictures, the sheets and the reports.
    static const std::vector<std::string> both = {"about",          "help",          "move-failed",
                                                  "report-problem", "send-feedback", "report-html",
                                                  "report-pdf",     "report-csv"};
    static const std::vector<std::string> demo = [] {
        std::vector<std::string> names = both;
        names.insert(names.end(), {"board",
                                   "board-full",
                                   "board-scrolled",
                                   "map",
                                   "map-us",
                                   "map-inspector",
                                   "competitors",
                                   "optimize",
                                   "optimize-localize",
                                   "optimize-create",
                                   "optimize-publish",
                                   "history",
                                   "board-play",
                                   "map-play",
                                   "details",
                                   "brainstorm",
                                   "settings-reports",
                                   "settings",
                                   "settings-ai",
                                   "add-app",
                                   "researcher",
                                   "welcome",
                                   "board-changes",
                                   "board-changes-closed",
                                   "settings-alerts",
                                   "export"});
        std::sort(names.begin(), names.end());
        return names;
    }();
    static const std::vector<std::string> database = [] {
        std::vector<std::string> names = both;
        // The tab names come from allTabs, so a new tab becomes a known name by itself. The
        // screenshots tab is left out because knownScreen accepts that prefix before it looks at
        // the list.
        for (MainTab tab : allTabs)
            if (toRaw(tab) != "screenshots") names.emplace_back(toRaw(tab));
        names.insert(names.end(),
                     {"settings", "settings-signedin", "settings-expired", "settings-reports", "researcher",
                      "board-scrolled", "map-hover", "inspector", "inspector-account"});
        std::sort(names.begin(), names.end());
        // A tab's raw name may equal one of the names written out above. unique only drops
        // neighbours, so this has to follow the sort.
        names.erase(std::unique(names.begin(), names.end()), names.end());
        return names;
    }();
    return namedDatabase ? database : demo;
}

// For the open-ended families only the beginning is checked here, and the rest of the name is left
// to the code that draws them. A firstrun name, for instance, can still be refused by
// SnapshotFirstRun::configure. Over a named database firstrun is not known at all.
bool Snapshot::knownScreen(const std::string& screen, bool namedDatabase) {
    if (screen.starts_with("screenshots") || screen.starts_with("composer-")) return true;
    if (!namedDatabase && screen.starts_with("firstrun")) return true;
    std::string plain = screen;
    // Over a named database the ending is cut before the search, so board-play is looked up as
    // board. The demo list is searched with the full name, since it holds board-play and map-play
    // as entries of their own.
    if (namedDatabase && plain.ends_with("-play")) plain.resize(plain.size() - 5);
    const auto& names = screenNames(namedDatabase);
    return std::binary_search(names.begin(), names.end(), plain);
}

std::string Snapshot::unknownScreen(const std::string& screen, bool namedDatabase) {
    std::string sentence =
        "Unknown screen " + screen + (namedDatabase ? " over a named database" : "") + ". Use ";
    // Each name is followed by a comma, the last one too, so the list runs on into the closing
    // clause: "a, b, or a name beginning with...".
    for (const auto& name : screenNames(namedDatabase)) sentence += name + ", ";
    sentence += namedDatabase ? "or a name beginning with screenshots or composer- (any of them may end in "
                                "-play for Google Play)"
                              : "or a name beginning with screenshots, composer- or firstrun (or --db "
                                "<path> [--app <id>] [--tab <tab>])";
    return sentence;
}

// The counterpart of configureDemo for a copied database. It reports nothing back: a name that
// matches no branch leaves the model as it opened, apart from the closed researcher and the map's
// market.
void Snapshot::configureExternal(AppModel& model, const std::string& screen,
                                 const std::optional<std::string>& tab,
                                 const std::optional<std::string>& market) {
    model.sheets().setResearcherOpen(false);
    std::string plain = screen;
    // Erases each "-play" until none is left, so board-play is tried as the tab name board. The
    // loop needs no step of its own, as erasing shortens the text every time round.
    for (std::size_t at; (at = plain.find("-play")) != std::string::npos;) plain.erase(at, 5);
    // A tab given by the caller wins over the screen's name. If that tab is not a known raw name,
    // the screen's name is tried next, and if neither is a tab the model keeps its own.
    if (auto named = tab ? tabFromRaw(*tab) : std::nullopt)
        model.setTab(*named);
    else if (auto fromName = tabFromRaw(plain))
        model.setTab(*fromName);
    // This looks at the full name, because `plain` has lost the ending by now. The length is
    // checked first: on a shorter name the subtraction would wrap round and compare would throw.
    if (screen.size() >= 5 && screen.compare(screen.size() - 5, 5, "-play") == 0) usePlay(model);
    if (screen == "settings" || screen == "settings-signedin" || screen == "settings-expired")
        model.select(Selection::settings());
    if (screen == "settings-reports") {
        // The app is read before the next line moves the selection to the settings.
        model.sheets().setReportsConfirm(model.shownApp());
        model.select(Selection::settings());
    }
    if (screen == "researcher") model.sheets().setResearcherOpen(true);
    if (screen == "board-scrolled") {
        model.setTab(MainTab::board);
        model.sheets().setResearcherOpen(true);
        model.boardModel().boardStartAtEnd = true;
    }
    // Set for every screen, so an absent market is handed on as nullopt and replaces what the
    // model held.
    model.mapModel().setMapMarket(market);
    // Read after the possible switch to Google Play, so the two lookups below work on the reloaded
    // board. Without a board both are skipped.
    const auto& board = model.shown().board();
    if (screen == "map-hover" && board) {
        model.setTab(MainTab::map);
        std::optional<std::int64_t> hover;
        // Picks the row with the highest average demand among those with at least one check.
        // Starting at -1 lets a row of demand 0, or of none, still win. With demands 40 (never
        // checked), none, 25 and 25, the first is passed over, the second leads with 0, and the
        // first 25 wins, as a tie does not replace it. If no row was checked, the hover is
        // cleared.
        int best = -1;
        for (const auto& row : board->rows) {
            bool read = false;
            for (const auto& [code, c] : row.cells) read = read || c.check.has_value();
            if (!read) continue;
            const int demand = row.avgDemand.value_or(0);
            if (demand > best) best = demand, hover = row.keyword.id;
        }
        model.mapModel().setMapHover(hover);
    }
    if ((screen == "inspector" || screen == "inspector-account") && board) {
        // Selects a cell in the first row that ranks anywhere, then stops. If no row ranks, the
        // selection is left alone.
        for (const auto& row : board->rows) {
            // Counts a storefront just when the row has a cell for it, the cell was checked and
            // the check holds a rank; a check that found no rank does not count.
            auto ranked = [&](const std::string& code) {
                auto it = row.cells.find(code);
                return it != row.cells.end() && it->second.check && it->second.check->rank;
            };
            bool any = false;
            for (const auto& [code, c] : row.cells) any = any || ranked(code);
            if (!any) continue;
            std::optional<std::string> where;
            for (const auto& code : board->markets)
                if (ranked(code)) {
                    where = code;
                    break;
                }
            // The row may rank only outside the board's markets. With markets us and de, a row
            // ranked in de selects de, while one ranked only in fr falls back to us. As the row is
            // known to rank somewhere, one of the three steps always sets `where`, which the
            // dereference below relies on.
            if (!where && !board->markets.empty()) where = board->markets.front();
            // A board without markets: the first market the row was read in.
            if (!where)
                for (const auto& [code, c] : row.cells)
                    if (ranked(code)) {
                        where = code;
                        break;
                    }
            model.shown().setSelectedCell(CellRef{row.keyword.id, *where});
            break;
        }
    }
}

// Makes the encoded session that run puts into its secret store before the model is built. The
// signed-in and the expired form differ only in expiredAt.
std::string Snapshot::demoWebSession(bool expired) {
    using namespace std::chrono;
    const auto now = stillbrook::Clock::now();
    stillbrook::AppleAdsWebSession session;
    const std::string token = "qhvzmtrk";
    session.cookies.push_back(
        {"XSRF-TOKEN-CM", token, stillbrook::AppleAdsWeb::host(), "/", std::nullopt, true});
    session.cookies.push_back({"myacinfo", token, ".apple.com", "/", std::nullopt, true});
    session.orgId = "40675213";
    // Two days before now; the last reading below is one hour before the same now. The session
    // therefore looks saved first and read later, whatever the clock says.
    session.savedAt = stillbrook::Clock::isoText(now - seconds(172800));
    if (expired) session.expiredAt = stillbrook::Clock::nowISO();
    session.lastReadAt = stillbrook::Clock::isoText(now - seconds(3600));
    return session.encode();
}

// Builds the plan by comparing the audit's texts with the listings as stored, one locale at a
// time. Without an app, a readable audit or a chosen text for the main locale there is no plan;
// the other reads may fail and the plan is still made.
std::optional<stillbrook::PublishPlan> Snapshot::demoPlan(stillbrook::Wrenlow& wrenlow,
                                                          const std::optional<stillbrook::TrackedApp>& app) {
    using stillbrook::FieldChange;
    using stillbrook::PlannedWrite;
    if (!app) return std::nullopt;
    stillbrook::Audit audit;
    std::map<std::string, stillbrook::Listing> listings;
    try {
        audit = wrenlow.audits().audit(app->id);
    } catch (const std::exception&) {
        // An audit that cannot be read: there is no plan to show.
        return std::nullopt;
    }
    // If this fails the map stays empty, so every locale is treated as having no listing and each
    // field the audit fills in counts as a change.
    try {
        listings = wrenlow.keywords().listings(app->id);
    } catch (const std::exception& error) {
        stillbrook::Log::warn("snapshot: the listings not read: " + stillbrook::PlainError::describe(error));
    }
    if (!audit.chosen) return std::nullopt;
    std::map<std::string, stillbrook::ListingFields> targets{{audit.mainLocale, *audit.chosen}};
    // emplace keeps an entry that is already there, so the chosen fields of the main locale win
    // over a proposal for the same locale. The map is ordered, which puts the writes and gates
    // below in order of locale.
    for (const auto& [locale, proposal] : audit.locales) targets.emplace(locale, proposal.fields);
    std::vector<std::string> brands;
    try {
        brands = wrenlow.reports().brandWords(app->id);
    } catch (const std::exception& error) {
        stillbrook::Log::warn("snapshot: the brand words not read: " +
                              stillbrook::PlainError::describe(error));
    }

    std::vector<stillbrook::Gate> gates{
        {"info", "No editable version. A new version 1.0.6 will be created and left unsubmitted."}};
    std::vector<PlannedWrite> writes;
    for (const auto& [locale, f] : targets) {
        auto found = listings.find(locale);
        const stillbrook::Listing* cur = found == listings.end() ? nullptr : &found->second;
        // Present when the locale already has a listing and nullopt when it has none; both kinds
        // of write below carry it.
        std::optional<std::string> existing = cur ? std::optional<std::string>("x") : std::nullopt;
        // Subtitle and name travel together in one write, keywords in a second one. A locale where
        // all three change gives two writes, one where only the name changes gives one, and an
        // unchanged locale gives none. A field missing on both sides compares equal and is no
        // change.
        std::vector<FieldChange> info;
        const auto subtitle = cur ? cur->subtitle : std::nullopt;
        if (subtitle != f.subtitle) info.push_back({"subtitle", subtitle, f.subtitle});
        const auto name = cur ? cur->name : std::nullopt;
        if (name != f.name) info.push_back({"name", name, f.name});
        if (!info.empty())
            writes.push_back(
                {PlannedWrite::Target::appInfoLocalization, locale, existing, std::move(info), false});
        const auto keywords = cur ? cur->keywords : std::nullopt;
        if (keywords != f.keywords)
            writes.push_back({PlannedWrite::Target::versionLocalization,
                              locale,
                              existing,
                              {FieldChange{"keywords", keywords, f.keywords}},
                              false});
        // Runs for every target locale, even one with no writes, and puts its gates between the
        // two fixed notes.
        for (auto& gate : stillbrook::Publisher::fieldGates(locale, f, brands))
            gates.push_back(std::move(gate));
    }
    gates.push_back(
        {"info",
         "Fewer than 5 eligible localizations change, so nothing is held out; the verdict will be "
         "before-and-after."});
    // The version here has to agree with the one named in the first gate's text. The writes and
    // gates are moved into the plan, so neither vector is to be used after this.
    stillbrook::PublishPlan plan(app->storeId.value_or(""), std::nullopt, "1.0.6", true, "info",
                                 std::move(writes), std::move(gates), {});
    plan.appId = app->id;
    plan.appName = app->name;
    return plan;
}

// Fills in fixed statuses, with claude signed in on a plan and codex and ollama not found, so
// nothing is run here to learn them. The test result goes into the shared AIState, which must be
// announced after the change.
void Snapshot::demoAI(AppModel& model) {
    using stillbrook::AIProviderStatus;
    AIProviderStatus claude =
        AIProviderStatus::make("claude", true, "/usr/local/bin/claude", "2.1.311 (Claude Code)");
    claude.signIn = stillbrook::AISignIn::plan;
    claude.plan = "Pro";
    model.settingsModel().setAIStatus(
        {claude, AIProviderStatus::make("codex", false), AIProviderStatus::make("ollama", false)});
    AIState& ai = AIState::shared();
    ai.tests["claude"] = stillbrook::AITestResult{true, 3.7, "ready"};
    ai.announce();
}

// Stores the current app's change digest so the board has changes to show. The two failures
// differ: without a digest nothing is touched, while a digest that cannot be kept is logged and
// the reload still takes place.
void Snapshot::keepDemoChanges(AppModel& model, stillbrook::Wrenlow& wrenlow) {
    auto app = model.currentApp();
    if (!app) return;
    try {
        auto digest = wrenlow.setup().changeDigest(app->id, "ios", std::nullopt, std::nullopt);
        if (!digest) return;
        try {
            wrenlow.setup().keepChanges(*digest);
        } catch (const std::exception& error) {
            stillbrook::Log::warn("snapshot: the demo changes not kept: " +
                                  stillbrook::PlainError::describe(error));
        }
    } catch (const std::exception&) {
        // The demo's data cannot be made: the screen stays as it was.
        return;
    }
    // The cache goes first, as the reload could otherwise be answered with data from before the
    // changes were kept.
    model.shown().cache().clearDataCache();
    model.reloadCurrent();
}

// Works in two passes, first the tracked apps, then the app lists stored with the checks. run
// calls it after seeding and before the model is built, so the model reads the addresses from the
// start. Each write has its own try, so one failure does not stop the rest.
void Snapshot::fillIcons(stillbrook::Wrenlow& wrenlow) {
    const auto& icons = stillbrook::DemoSeed::iconURLs();
    for (const auto& app : allApps(wrenlow)) {
        if (!app.storeId) continue;
        auto icon = icons.find(*app.storeId);
        if (icon == icons.end()) continue;
        try {
            wrenlow.keywords().updateApp(app.id, {.iconURL = icon->second});
        } catch (const std::exception& error) {
            stillbrook::Log::warn("snapshot: an icon address not stored: " +
                                  stillbrook::PlainError::describe(error));
        }
    }
    std::vector<std::pair<std::int64_t, std::optional<std::string>>> rows;
    try {
        rows = wrenlow.data().allTopApps();
    } catch (const std::exception& error) {
        stillbrook::Log::warn("snapshot: the checks not read for their icons: " +
                              stillbrook::PlainError::describe(error));
    }
    for (const auto& [id, topApps] : rows) {
        auto top = stillbrook::JSON::decode<std::vector<stillbrook::StoreApp>>(topApps);
        // A row with no list, or one that cannot be decoded, is left as it is stored.
        if (!top) continue;
        for (auto& entry : *top) {
            auto icon = icons.find(entry.id);
            if (icon != icons.end()) entry.iconURL = icon->second;
        }
        try {
            // The whole list is written back, even if no entry matched; entries without a known
            // icon keep the address they had.
            wrenlow.data().setTopApps(id, stillbrook::JSON::encode(*top));
        } catch (const std::exception& error) {
            stillbrook::Log::warn("snapshot: a check's icons not stored: " +
                                  stillbrook::PlainError::describe(error));
        }
    }
}

const char* const Snapshot::problemSample =
    "The Map stays empty after I add a second market. Board shows ranks for both markets.";

// Called by run for demo and named databases alike, once the screen's own state is set. The hooks
// are filled before the sheet is opened, so the sample text and the diagnostics choice are already
// in place then. Any other screen passes through unchanged.
void Snapshot::configureSupportScreens(AppModel& model, const std::string& screen) {
    if (screen == "report-problem") {
        SupportSheetHooks::sample() = QString::fromUtf8(problemSample);
        SupportSheetHooks::showDiagnostics() = SnapshotArgs::flag("--show-diagnostics");
        model.sheets().setSupport(SupportKind::problem);
    } else if (screen == "send-feedback") {
        model.sheets().setSupport(SupportKind::feedback);
    }
}

}  // namespace quillmere
