/*
 * Turns the sheet state held in the model into modal sheets over the host widget. Each model
 * signal leads to refresh, which asks identity what every layer should show, compares that with
 * the scrim already up, and builds or drops scrims to match. Closing runs the other way: a scrim's
 * callback calls dismiss, which only clears the model's state, and the scrim goes at the next
 * refresh. The owner passes the free area through place, and restack keeps the note and toast at
 * their proper height among the sheets.
 */
#include "quillmere/window/MainWindowActions.h"

#include <QVBoxLayout>
#include <algorithm>

#include "quillmere/history/ExportSheet.h"
#include "quillmere/model/AppModel.h"
#include "quillmere/model/SheetsModel.h"
#include "quillmere/optimize/PublishConfirmSheet.h"
#include "quillmere/settings/ReportsConfirmSheet.h"
#include "quillmere/settings/SupportSheet.h"
#include "quillmere/setup/AddAppSheet.h"
#include "quillmere/setup/AppDetailsSheet.h"
#include "quillmere/theme/Panels.h"
#include "quillmere/theme/Text.h"
#include "quillmere/window/ModalScrim.h"

namespace quillmere {

namespace {

// The order matters: restack raises the layers from first to last, so a later one covers an
// earlier one. A layer left out here would never be opened or raised.
constexpr std::array allLayers = {SheetLayers::Layer::addApp,         SheetLayers::Layer::details,
                                  SheetLayers::Layer::exportReport,   SheetLayers::Layer::publish,
                                  SheetLayers::Layer::reportsConfirm, SheetLayers::Layer::support};

// The enumerator's value is the layer's slot in open_, so it has to stay below that array's size.
std::size_t index(SheetLayers::Layer layer) {
    return static_cast<std::size_t>(layer);
}

}  // namespace

SheetLayers::SheetLayers(AppModel& model, QWidget* host, QWidget* note, QWidget* toast)
    : QObject(host), model_(model), host_(host), note_(note), toast_(toast) {
    // Support has a signal of its own, so both are needed for refresh to hear of every sheet.
    for (auto signal : {&SheetsModel::sheetsChanged, &SheetsModel::supportChanged})
        connect(&model_.sheets(), signal, this, &SheetLayers::refresh);
    // The details and export sheets belong to the current app, so a changed selection or app list
    // can close or replace them.
    for (auto signal : {&AppModel::appsChanged, &AppModel::selectionChanged})
        connect(&model_, signal, this, &SheetLayers::refresh);
    // Shows at once what the model already has open, without waiting for a first signal.
    refresh();
}

ModalScrim* SheetLayers::scrim(Layer layer) const {
    return open_[index(layer)].scrim.data();
}

// Names what a layer should show, or nothing when it should be closed. With details open, going
// from app 7 to app 9 turns "details:7" into "details:9", and refresh then builds a new sheet. The
// add-app and publish names are fixed, so those sheets are rebuilt only after having closed.
std::optional<QString> SheetLayers::identity(Layer layer) const {
    auto app = model_.currentApp();
    auto forApp = [&](bool open, const char* name) -> std::optional<QString> {
        // Without a current app these sheets count as closed, even while their open flag is set.
        if (!open || !app) return std::nullopt;
        return QString::fromUtf8(name) + QString::number(app->id);
    };
    switch (layer) {
        case Layer::addApp:
            return model_.sheets().addAppOpen() ? std::optional<QString>(QStringLiteral("addApp"))
                                                : std::nullopt;
        case Layer::details:
            return forApp(model_.sheets().detailsOpen(), "details:");
        case Layer::exportReport:
            return forApp(model_.sheets().exportOpen(), "export:");
        case Layer::publish:
            return model_.sheets().publishPlan() ? std::optional<QString>(QStringLiteral("publish"))
                                                 : std::nullopt;
        case Layer::reportsConfirm:
            if (!model_.sheets().reportsConfirm()) return std::nullopt;
            return QStringLiteral("reports:") + QString::number(model_.sheets().reportsConfirm()->id);
        case Layer::support:
            if (!model_.sheets().support()) return std::nullopt;
            return *model_.sheets().support() == SupportKind::feedback ? QStringLiteral("feedback")
                                                                       : QStringLiteral("problem");
    }
    return std::nullopt;
}

void SheetLayers::dismiss(Layer layer) {
    switch (layer) {
        case Layer::addApp:
            model_.sheets().setAddAppOpen(false);
            break;
        case Layer::details:
            model_.sheets().setDetailsOpen(false);
            break;
        case Layer::exportReport:
            model_.sheets().setExportOpen(false);
            break;
        case Layer::publish:
            model_.sheets().setPublishPlan(std::nullopt);
            break;
        case Layer::reportsConfirm:
            model_.sheets().setReportsConfirm(std::nullopt);
            break;
        case Layer::support:
            model_.sheets().setSupport(std::nullopt);
            break;
    }
}

// Builds the sheet from the model's present state. It tests the same state as identity, so it must
// run right after it, before the model can change.
QWidget* SheetLayers::content(Layer layer) {
    if (layer == Layer::addApp)
        return new AddAppSheet(model_.sheets(), model_.checks(), model_.settingsModel(), model_, model_,
                               model_, model_, qs(model_.sheets().addAppQuery),
                               model_.sheets().addAppPrefill);
    if (layer == Layer::details) {
        if (auto app = model_.currentApp())
            return new AppDetailsSheet(model_.sheets(), model_, model_, model_, model_, *app);
    }
    if (layer == Layer::reportsConfirm && model_.sheets().reportsConfirm()) {
        return new ReportsConfirmSheet(model_.sheets(), model_, model_, *model_.sheets().reportsConfirm());
    }
    if (layer == Layer::publish && model_.sheets().publishPlan())
        return new PublishConfirmSheet(model_.sheets(), model_.optimizeModel(), model_, model_,
                                       *model_.sheets().publishPlan());
    if (layer == Layer::exportReport) {
        if (auto app = model_.currentApp())
            return new ExportSheet(model_.shown(), model_.sheets(), model_, model_, model_, *app);
    }
    if (layer == Layer::support && model_.sheets().support()) {
        return new SupportSheet(model_.sheets(), model_.settingsModel(), model_, model_,
                                *model_.sheets().support() == SupportKind::feedback
                                    ? stillbrook::SupportMail::Kind::feedback
                                    : stillbrook::SupportMail::Kind::problem);
    }
    // Unreachable: identity() opens a layer only when its content exists.
    return new QWidget;
}

// Safe to call on any signal: a layer whose name is unchanged keeps its widget, with whatever
// state that holds.
void SheetLayers::refresh() {
    bool changed = false;
    for (Layer layer : allLayers) {
        Open& open = open_[index(layer)];
        auto wanted = identity(layer);
        if (open.scrim && wanted && open.identity == *wanted) continue;
        if (!open.scrim && !wanted) continue;
        changed = true;
        // The scrim may be the one whose click is being handled.
        if (open.scrim) {
            // Deletion waits for the event loop, so hiding takes the old scrim off the screen at
            // once.
            open.scrim->hide();
            open.scrim->deleteLater();
            open.scrim = nullptr;
        }
        if (!wanted) continue;
        open.identity = *wanted;
        open.scrim = new ModalScrim([this, layer] { dismiss(layer); }, content(layer), host_);
        // A sheet opened between two calls of place takes the last area given.
        open.scrim->setGeometry(area_);
        open.scrim->show();
    }
    // Listeners hear openChanged only when a scrim was opened, closed or replaced, and once per
    // pass however many were.
    if (!changed) return;
    restack();
    Q_EMIT openChanged();
}

bool SheetLayers::anyOpen() const {
    return std::any_of(open_.begin(), open_.end(), [](const Open& open) { return bool(open.scrim); });
}

void SheetLayers::place(const QRect& area) {
    area_ = area;
    for (const Open& open : open_) {
        if (open.scrim) open.scrim->setGeometry(area_);
    }
    restack();
}

// Raising puts a widget above its siblings, so the last one raised ends on top.
void SheetLayers::restack() {
    for (Layer layer : allLayers) {
        // The note is raised after the other five layers and just before support: it stays visible
        // over an export sheet, say, but a support sheet covers it.
        if (layer == Layer::support && note_ && note_->isVisible()) note_->raise();
        if (auto* shown = scrim(layer)) shown->raise();
    }
    // Raised last, the toast shows above every sheet.
    if (toast_ && toast_->isVisible()) toast_->raise();
}

}  // namespace quillmere
