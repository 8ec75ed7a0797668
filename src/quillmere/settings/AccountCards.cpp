// The App Store Connect and Apple Ads cards: keys in the secret store,
// connections tested over the network, background pulls. Every secret-store
// read, key-file read and network call runs off the GUI thread; the cards
// keep the last answers and redraw from them.
#include <QApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "quillmere/imports/WelcomeImports.h"
#include "quillmere/model/Background.h"
#include "quillmere/model/ChecksModel.h"
#include "quillmere/model/Feedback.h"
#include "quillmere/model/Handover.h"
#include "quillmere/model/HistoryModel.h"
#include "quillmere/model/SelectionState.h"
#include "quillmere/model/SettingsCardsWork.h"
#include "quillmere/model/SheetsModel.h"
#include "quillmere/model/StatusState.h"
#include "quillmere/model/WholeReload.h"
#include "quillmere/parts/AppleAdsSignIn.h"
#include "quillmere/parts/WhatChangedStrip.h"
#include "quillmere/services/FileChooser.h"
#include "quillmere/settings/CardParts.h"
#include "quillmere/settings/SettingsCards.h"
#include "quillmere/settings/SettingsView.h"
#include "quillmere/theme/ControlsAccessible.h"
#include "quillmere/theme/KeyFocus.h"
#include "stillbrook/facade/Records.h"
#include "stillbrook/log/Log.h"
#include "stillbrook/model/Clock.h"
#include "stillbrook/model/Error.h"
#include "stillbrook/model/PlainError.h"
#include "stillbrook/model/TextTools.h"
#include "stillbrook/model/UTF8.h"
#include "stillbrook/platform/DatabaseFiles.h"
#include "stillbrook/platform/Words.h"

namespace quillmere {

using namespace CardParts;

namespace {

// Turns the exception a background callback was handed into text for a toast or a label. The
// callbacks below keep failure at index 0 of their variant and the result at index 1, so this is
// called with index 0 alone.
std::string sentence(std::exception_ptr error) {
    return stillbrook::PlainError::describe(error);
}

// A small round dot in a palette colour.
QWidget* dot(const DynColor& colour, QWidget* parent) {
    // The corner value 3.5 is half of the fixed 7 by 7 size, which is what makes the square shape
    // a circle; change the two together.
    auto* shape = new ColourShape(colour, 1, 3.5, parent);
    shape->setFixedSize(7, 7);
    return shape;
}

// The relative phrase of an ISO 8601 time against now ("2 hours ago",
// "just now"); none for a text that is no such time.
std::optional<QString> ago(const std::optional<std::string>& text) {
    // A missing time and one that cannot be phrased both end as nullopt, so callers test one thing
    // and leave the phrase out or put their own words there.
    if (!text) return std::nullopt;
    QString phrase = WhatChangedStrip::when(*text, stillbrook::Clock::now());
    if (phrase.isEmpty()) return std::nullopt;
    return phrase.mid(3);  // without the leading " · "
}

// The newest job of the kind (a running one when `running`).
std::optional<stillbrook::Job> newestJob(const std::vector<stillbrook::Job>& jobs, const std::string& kind,
                                         bool running) {
    // Returns the first match, so the result is the newest job only as long as the list runs from
    // newest to oldest. With `running` set, finished jobs of the kind are passed over; without it,
    // a finished or failed one can be returned, which draw() uses to show the last failure.
    for (const auto& job : jobs) {
        if (job.kind == kind && (!running || job.isActive())) return job;
    }
    return std::nullopt;
}

// Draws one of three states on the button: idle title, counted progress, or "Reading" while the
// total is still unknown. Callers pass the running job of their kind, or nullopt when there is
// none.
void showProgress(Pill* button, const std::optional<stillbrook::Job>& running, const QString& idle) {
    if (!running) {
        button->setTitle(idle);
        button->setBusy(std::nullopt);
    } else if (running->total >= 1) {
        // With progress 3 and total 12 the title becomes "3 of 12" and the busy share 0.25. The
        // branch needs a total of at least 1, so the division never meets zero, and the cast to
        // double keeps it from being cut to a whole number.
        button->setTitle(QString::number(running->progress) + QStringLiteral(" of ") +
                         QString::number(running->total));
        button->setBusy(double(running->progress) / running->total);
    } else {
        button->setTitle(QStringLiteral("Reading"));
        button->setBusy(0.0);
    }
}

// Removes a stored key off the GUI thread; a key that stays is said, not
// hidden ("<service>: <sentence>"). Then reloads and reads the card again.
void removeThen(Feedback& feedback, Handover& handover, WholeReload& reload, QWidget* card,
                const std::string& service, std::function<void(stillbrook::Wrenlow&)> remove,
                std::function<void()> reread) {
    // The worker's `remove` returns nothing, so `true` stands in as the success value of the
    // variant. `feedback` and `reload` are held by reference until the answer comes and must
    // outlive the call; the card may go sooner, which the QPointer covers.
    handover.inBackground(
        [remove = std::move(remove)](stillbrook::Wrenlow& core) {
            remove(core);
            return true;
        },
        [&feedback, &reload, self = QPointer<QWidget>(card), service,
         reread = std::move(reread)](std::variant<std::exception_ptr, bool>& outcome) {
            if (!self) return;  // the card was closed meanwhile
            if (outcome.index() == 0) feedback.fail(std::get<0>(outcome), service);
            // Runs after a failure as well as a success, so that the card ends up showing what is
            // stored rather than what the press was meant to do.
            reload.reloadAll();
            reread();
        });
}

// Starts a background job of the kind unless one runs already; a refusal is
// one toast, a start polls so that the job shows at once.
void startJob(ChecksModel& checks, Feedback& feedback, Handover& handover, QWidget* card,
              const std::string& kind, std::function<std::int64_t(stillbrook::Wrenlow&)> start) {
    // Checks the job list the GUI already holds, so a second press while a job of this kind is
    // active does nothing and gives no message. Jobs of another kind do not block it: a popularity
    // read and a weekly chart pull can both be started.
    if (newestJob(feedback.jobs(), kind, true)) return;
    handover.inBackground([start = std::move(start)](stillbrook::Wrenlow& core) { return start(core); },
                          [&checks, &feedback, self = QPointer<QWidget>(card)](
                              std::variant<std::exception_ptr, std::int64_t>& outcome) {
                              if (!self) return;  // the card was closed meanwhile
                              if (outcome.index() == 0) {
                                  feedback.flash(sentence(std::get<0>(outcome)));
                              } else {
                                  // The value is the id of the job just recorded. Handing it to
                                  // watchJob lets a job that ends quickly still be followed.
                                  checks.watchJob(std::get<1>(outcome));
                              }
                          });
}

// Thrown by KeyFile::read on the worker that runs it. It reaches the Connect and Save callbacks as
// an exception_ptr, and sentence() makes the toast text from it.
class KeyFileError : public stillbrook::Error {
public:
    using stillbrook::Error::Error;
};

// Scrolls the page that holds `widget` until it is in sight.
void showInPage(QWidget* widget) {
    // Climbs the whole parent chain without stopping at the first scroll area, so nested areas
    // each scroll. An area counts only if its content widget contains `widget`; outside any scroll
    // area nothing happens.
    for (QWidget* up = widget->parentWidget(); up; up = up->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(up);
            area && area->widget() && area->widget()->isAncestorOf(widget))
            area->ensureWidgetVisible(widget, 16, 16);
}

// Scrolls the widget it watches into sight at its next move or resize, once:
// a sentence set now takes its wrapped height a layout pass later.
class SightKeeper : public QObject {
public:
    using QObject::QObject;
    // Installed by AscCard::test on the result label and owned by it. The filter removes itself
    // after the first move or resize, so later layout changes do not pull the page back while
    // someone is scrolling.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Move || event->type() == QEvent::Resize) {
            auto* widget = static_cast<QWidget*>(watched);
            // Scrolling waits for the next turn of the event loop, so the layout pass that sent
            // this event can finish first. The widget is the timer's context, so the call is
            // dropped if the widget is destroyed in between.
            QTimer::singleShot(0, widget, [widget] { showInPage(widget); });
            deleteLater();
        }
        // False lets the event go on to the widget, which still has to handle its own move or
        // resize.
        return false;
    }
};

}  // namespace

// Reads a whole key file as text or throws a KeyFileError that names the file, not its full path.
// It blocks on disk, so connectKey and save pass it as a closure that runs on the worker, never
// calling it directly from the GUI thread.
std::string KeyFile::read(const std::string& path) {
    namespace fs = std::filesystem;
    // The path may be typed: the database's own files are never opened here.
    if (stillbrook::platform::DatabaseFiles::holds(path))
        throw KeyFileError(stillbrook::platform::DatabaseFiles::refusal);
    const std::string name = fs::path(path).filename().string();
    std::error_code error;
    // The overload with an error_code reports a missing or unreachable file through `error`
    // instead of throwing, so the message can be worded here. The size must not be used until
    // `error` has been tested.
    const auto size = fs::file_size(path, error);
    if (error)
        throw KeyFileError("The key file " + name + " cannot be read (" + error.message() +
                           "). Nothing was saved.");
    if (size > std::uintmax_t(maxKeyBytes))
        throw KeyFileError("The key file " + name +
                           " is larger than 100,000 bytes, so it holds no key. Nothing was saved.");
    std::ifstream in(path, std::ios::binary);
    std::string text;
    // Room for one byte more than the limit: if the file grew after its size was checked, the read
    // fills that extra byte and the second size test refuses it. Without the extra byte, a longer
    // file would be cut and pass as complete.
    text.resize(std::size_t(maxKeyBytes) + 1);
    in.read(text.data(), std::streamsize(text.size()));
    // A file shorter than the buffer ends the read with the end-of-file and fail bits set, which
    // is the normal case here. Testing bad() rather than fail() keeps those files from being
    // refused.
    if (in.bad()) throw KeyFileError("The key file " + name + " cannot be read. Nothing was saved.");
    // gcount() is the number of bytes that arrived. Cutting to it removes the zero bytes that
    // resize put behind them, which would otherwise become part of the key text.
    text.resize(std::size_t(in.gcount()));
    if (text.size() > std::size_t(maxKeyBytes))
        throw KeyFileError("The key file " + name +
                           " is larger than 100,000 bytes, so it holds no key. Nothing was saved.");
    if (!stillbrook::UTF8::valid(text))
        throw KeyFileError("The key file " + name + " is not text. Nothing was saved.");
    return text;
}

// ---- App Store Connect ----------------------------------------------------------

AscCard::AscCard(SheetsModel& sheets, ChecksModel& checks, SelectionState& selection, Feedback& feedback,
                 Handover& handover, WholeReload& reload, QWidget* parent)
    : CardBody(parent),
      sheets_(sheets),
      checks_(checks),
      selection_(selection),
      feedback_(feedback),
      handover_(handover),
      reload_(reload) {
    // Holds one row for each connected account. refresh() empties and refills its layout, so
    // nothing lasting may be put in it.
    rows_ = new QWidget(this);
    auto* rows = new QVBoxLayout(rows_);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(8);
    column()->addWidget(rows_);
    result_ = plainLabel({}, 11.5, QFont::Normal, Vedor::inkSoft, this);
    static_cast<ThemedLabel*>(result_)->setMaxLines(3);
    // Hidden until test() has a sentence to show. It lies outside `rows_`, so redrawing the
    // account rows leaves the last test result standing.
    result_->hide();
    column()->addWidget(result_);

    auto* ids = new QWidget(this);
    auto* idsLine = line(ids);
    issuer_ = new VedorField(QStringLiteral("Issuer ID"), true, std::nullopt, ids);
    keyId_ = new VedorField(QStringLiteral("Key ID"), true, std::nullopt, ids);
    keyId_->setFixedWidth(130);
    idsLine->addWidget(issuer_, 1);
    idsLine->addWidget(keyId_);
    // Apple Ads asks for a key ID too: each says whose it is.
    nameWithin(ids, QStringLiteral("App Store Connect"));
    column()->addWidget(ids);
    auto* file = new QWidget(this);
    auto* fileLine = line(file);
    keyPath_ = new VedorField(QStringLiteral("AuthKey_XXXX.p8"), true, std::nullopt, file);
    // Its sample text is no name.
    nameByLabel(keyPath_, QStringLiteral("Key file (.p8)"));
    fileLine->addWidget(keyPath_, 1);
    auto* choose = new Pill(QStringLiteral("Choose .p8"), std::nullopt, PillKind::quiet, std::nullopt, file);
    connect(choose, &QAbstractButton::clicked, this, [this] {
        const QString path = FileChooser::openKeyFile(this, QStringLiteral("Choose .p8"));
        // An empty path means the chooser was closed without a choice; what was in the field
        // stays.
        if (!path.isEmpty()) chooseKeyFile(path);
    });
    fileLine->addWidget(choose);
    auto* connectButton =
        new Pill(QStringLiteral("Connect"), std::nullopt, PillKind::primary, std::nullopt, file);
    connect(connectButton, &QAbstractButton::clicked, this, &AscCard::connectKey);
    fileLine->addWidget(connectButton);
    column()->addWidget(file);
    auto* addAll =
        new Pill(QStringLiteral("Add every app this key sees"), QStringLiteral("square.stack.3d.down.right"),
                 PillKind::quiet, std::nullopt, this);
    // Clickable only while refresh() has found at least one account; before that the pill is
    // disabled and the sentence beside it is shown.
    connect(addAll, &QAbstractButton::clicked, this,
            [this] { reload_.run("App Store Connect", SettingsCardsWork::ascAddAll()); });
    addAll_ = addAll;
    auto* addRow = new QWidget(this);
    line(addRow)->addWidget(addAll);
    // Without a key there is nothing it could see: the pill waits and says so.
    auto* addAllWhy = themedLabel(QStringLiteral("Connect a key first; the apps it sees can be added then."),
                                  11, QFont::Normal, Vedor::inkFaint, addRow);
    addAllWhy->setWordWrap(true);
    addAllWhy_ = addAllWhy;
    static_cast<QHBoxLayout*>(addRow->layout())->addWidget(addAllWhy, 1);
    column()->addWidget(addRow);
    auto* hairline = new ColourShape(Vedor::hairline, 1, 0, this);
    hairline->setFixedHeight(1);
    column()->addWidget(hairline);
    // The section for the shown app's analytics. Like `rows_`, refresh() clears and rebuilds it,
    // here from the shown app, the accounts and the `requested_` answers.
    analytics_ = new QWidget(this);
    auto* analytics = new QVBoxLayout(analytics_);
    analytics->setContentsMargins(0, 0, 0, 0);
    analytics->setSpacing(8);
    column()->addWidget(analytics_);
    // Read afresh whenever the apps or the shown app change, so the end of
    // the reports' confirmation shows.
    connect(&selection_, &SelectionState::appsChanged, this, &AscCard::readKeys);
    // Needed because readKeys asks about one app's reports at a time: another shown app needs its
    // own answer before its button can say "Already requested".
    connect(&selection_, &SelectionState::selectionChanged, this, &AscCard::readKeys);
    // Draws the card at once with no accounts, then readKeys() fills it when the worker answers.
    // Both come last because refresh() uses `rows_`, `addAll_`, `addAllWhy_` and `analytics_`,
    // which must exist by then.
    refresh();
    readKeys();
}

// The text of the last test's label, also while that label is hidden; empty until a test has
// answered.
QString AscCard::testResult() const {
    return static_cast<QLabel*>(result_)->text();
}

// Puts the path in the field and, where the file name allows it, fills in the key ID too. A key ID
// already in its field is kept, as is one left empty when the name has no "AuthKey_" in it.
void AscCard::chooseKeyFile(const QString& path) {
    keyPath_->setText(path);
    const std::string name = QFileInfo(path).fileName().toStdString();
    const auto at = name.find("AuthKey_");
    if (!keyId_->text().isEmpty() || at == std::string::npos) return;
    // Eight is the length of "AuthKey_". "AuthKey_AB12CD.p8" gives "AB12CD.p8" here and "AB12CD"
    // once cut at the first dot; with no dot, find returns npos and the whole rest is kept.
    std::string id = name.substr(at + 8);
    id = id.substr(0, id.find('.'));
    keyId_->setText(qs(id));
}

// Asks a worker for the accounts, which of their keys are stored and, for one of the user's own
// apps, whether its reports were requested. The constructor, app and selection changes, a removal
// and a successful Connect all come through here; the answer ends in refresh().
void AscCard::readKeys() {
    // Counts work in flight rather than noting a yes or no, since several reads can overlap.
    // connectKey raises the same count, and each callback lowers it once on success and failure
    // alike.
    ++reading_;
    // Stays empty when no app is shown or the shown one is of another kind; the accounts are still
    // read then.
    std::optional<std::int64_t> ownApp;
    if (auto shown = selection_.shownApp(); shown && shown->kind == stillbrook::AppKind::mine)
        ownApp = shown->id;
    using Read = SettingsCardsWork::ASCKeys;
    handover_.readQuietly(
        SettingsCardsWork::ascKeys(ownApp),
        [this, self = QPointer<QWidget>(this)](std::variant<std::exception_ptr, Read>& outcome) {
            if (!self) return;  // the card was closed meanwhile
            --reading_;
            // A failed read leaves the earlier answers in place and draws from them, so one
            // failure does not empty the card.
            if (outcome.index() == 1) {
                Read& read = std::get<1>(outcome);
                accounts_ = std::move(read.accounts);
                accountsUnread_ = std::move(read.unread);
                keysStored_ = std::move(read.stored);
                // Stored under the app the answer names, not the one shown now. If the selection
                // moved from app 5 to app 7 while the read ran, the late answer still lands on 5.
                // Answers for other apps stay in the map.
                if (read.app) requested_[*read.app] = read.requested;
            }
            refresh();
        });
}

// Rebuilds the account rows and the analytics section from what readKeys and test() last stored;
// it reads nothing from disk or network itself. The fields, the result line and the hairline are
// left alone, so typed text survives a redraw.
void AscCard::refresh() {
    // A person on a row's Test or Remove keeps the keys on the same
    // account's button once the rows are drawn again.
    handOverFocus(rows_, rows_);
    auto* rows = static_cast<QVBoxLayout*>(rows_->layout());
    // Taking an item out of a layout hands it over without its widget, so the row widget and the
    // layout item each need their own delete. The row's buttons go with it as children.
    while (auto* item = rows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // As last read on a worker (readKeys); nothing before the first read.
    const std::vector<stillbrook::ASCAccount> accounts =
        accounts_.value_or(std::vector<stillbrook::ASCAccount>{});
    const std::optional<std::string>& unread = accountsUnread_;
    if (unread)
        rows->addWidget(plainLabel(QStringLiteral("The accounts could not be read. ") + qs(*unread), 11.5,
                                   QFont::Normal, Vedor::coral, rows_));
    for (const auto& account : accounts) {
        auto* rowWidget = new QWidget(rows_);
        auto* row = line(rowWidget);
        auto stored = keysStored_.find(account.keyId);
        // Three things must hold for the good colour: the key ID has an entry, the entry says the
        // key is stored, and the last test did not mark the account refused. A stored key that was
        // refused in a test is therefore coral.
        const bool good = stored != keysStored_.end() && stored->second && !refused_.count(account.id);
        row->addWidget(dot(good ? Vedor::push : Vedor::coral, rowWidget));
        row->addWidget(plainLabel(qs(account.name), 12.5, QFont::DemiBold, Vedor::ink, rowWidget));
        auto* key = plainLabel(qs(account.keyId), 10.5, QFont::Medium, Vedor::inkFaint, rowWidget);
        key->setFont(Fonts::system(10.5, QFont::Medium, Fonts::Design::monospaced));
        row->addWidget(key);
        row->addStretch(1);
        auto* testButton =
            new Pill(QStringLiteral("Test"), std::nullopt, PillKind::quiet, std::nullopt, rowWidget);
        // The id is captured by value because `account` belongs to a vector local to this
        // function, which is gone long before a press.
        connect(testButton, &QAbstractButton::clicked, this, [this, id = account.id] { test(id); });
        row->addWidget(testButton);
        auto* remove =
            new Pill(QStringLiteral("Remove"), std::nullopt, PillKind::danger, std::nullopt, rowWidget);
        connect(remove, &QAbstractButton::clicked, this, [this, id = account.id] {
            removeThen(feedback_, handover_, reload_, this, "App Store Connect",
                       SettingsCardsWork::disconnectASC(id), [this] { readKeys(); });
        });
        row->addWidget(remove);
        // Every account has its Test and Remove: each says whose it is.
        // Connect names every account alike, so the key id tells them
        // apart, and it is what the keys find again when the rows are drawn
        // anew (a refused Test), so that they stay on the row pressed.
        nameWithin(rowWidget, qs(account.name) + QStringLiteral(", key ") + qs(account.keyId));
        rows->addWidget(rowWidget);
    }
    // A read that fails to list accounts still has its own sentence to show, so the section is
    // also visible with no account row in it.
    rows_->setVisible(!accounts.empty() || unread);
    const bool connected = !accounts.empty();
    addAll_->setEnabled(connected);
    if (connected) {
        // Takes away the effect that dimmed the pill while no account was there; setEnabled alone
        // would leave it looking faded.
        addAll_->setGraphicsEffect(nullptr);
    } else {
        dim(addAll_, 0.5);
    }
    addAllWhy_->setVisible(!connected);

    auto* analytics = static_cast<QVBoxLayout*>(analytics_->layout());
    while (auto* item = analytics->takeAt(0)) {
        if (item->widget()) delete item->widget();
        delete item->layout();
        delete item;
    }
    auto shown = selection_.shownApp();
    // Filled differently in the two branches below, each of which adds it to the section at its
    // end; its parent is `analytics_`, so the next refresh() removes it.
    auto* buttons = new QWidget(analytics_);
    auto* buttonLine = line(buttons);
    if (shown && shown->kind == stillbrook::AppKind::mine) {
        auto* heading = plainLabel(QStringLiteral("Analytics for ") + qs(shown->name), 12, QFont::DemiBold,
                                   Vedor::ink, analytics_);
        heading->setElided(true);
        analytics->addWidget(heading);
        // A copy, because the Start button's handler needs the app at press time, after `shown`
        // has gone out of scope.
        const stillbrook::TrackedApp app = *shown;
        // As last read on a worker; offered until a read says otherwise.
        const auto known = requested_.find(app.id);
        const bool requested = known != requested_.end() && known->second;
        if (requested) {
            auto* done = new Pill(QStringLiteral("Already requested"), QStringLiteral("checkmark.circle"),
                                  PillKind::quiet, std::nullopt, buttons);
            // Disabled and dimmed, with the reason in the tooltip: the button tells the state of
            // this app and has no click handler.
            done->setEnabled(false);
            dim(done, 0.6);
            done->setToolTip(QStringLiteral("Apple's daily reports already run for ") + qs(app.name) +
                             QStringLiteral(". Pull analytics reads them."));
            buttonLine->addWidget(done);
        } else {
            auto* start = new Pill(QStringLiteral("Start Apple's daily reports"),
                                   QStringLiteral("play.circle"), PillKind::quiet, std::nullopt, buttons);
            // Sends nothing to Apple: it hands the app to the sheets model, which holds the
            // pending confirmation.
            connect(start, &QAbstractButton::clicked, this, [this, app] { sheets_.setReportsConfirm(app); });
            // The request is sent with a connected key: without one it
            // waits, rather than ask to confirm a write that cannot be sent.
            start->setEnabled(connected);
            if (!connected) dim(start, 0.5);
            buttonLine->addWidget(start);
        }
        auto* pull = new Pill(QStringLiteral("Pull analytics"), QStringLiteral("chart.line.uptrend.xyaxis"),
                              PillKind::quiet, std::nullopt, buttons);
        // Unlike Start, this stays enabled without a connected key. The pull is recorded as a job,
        // and its failure is then shown as that job's sentence.
        connect(pull, &QAbstractButton::clicked, this, [this, appId = app.id] { pullAnalytics(appId); });
        buttonLine->addWidget(pull);
        // The reason is shown only when it explains a disabled Start button; otherwise a stretch
        // takes its place so that the buttons stay to the left.
        if (!requested && !connected) {
            auto* why =
                themedLabel(QStringLiteral("Connect a key above first; the reports are requested with it."),
                            11, QFont::Normal, Vedor::inkFaint, buttons);
            why->setWordWrap(true);
            buttonLine->addWidget(why, 1);
        } else {
            buttonLine->addStretch(1);
        }
        analytics->addWidget(buttons);
    } else {
        // Without one of the user's own apps shown there is no app to request for, so the same
        // button is drawn disabled, with no handler, beside the reason.
        auto* start = new Pill(QStringLiteral("Start Apple's daily reports"), QStringLiteral("play.circle"),
                               PillKind::quiet, std::nullopt, buttons);
        start->setEnabled(false);
        dim(start, 0.5);
        buttonLine->addWidget(start);
        auto* hint =
            themedLabel(QStringLiteral("Open one of your apps first; reports are requested for that app."),
                        11, QFont::Normal, Vedor::inkFaint, buttons);
        hint->setWordWrap(true);
        buttonLine->addWidget(hint, 1);
        analytics->addWidget(buttons);
    }
}

// The callback holds pointers to the feedback and checks models and not to the card, so the job is
// watched and errors are reported even after the card has closed. Both models must outlive the
// call.
void AscCard::pullAnalytics(std::int64_t appId) {
    // Only records and starts the job; the job row then shows its progress.
    handover_.inBackground(
        HistoryModel::startFunnelPull(appId),
        [feedback = &feedback_, checks = &checks_](std::variant<std::exception_ptr, std::int64_t>& outcome) {
            if (outcome.index() == 0) {
                feedback->fail(std::get<0>(outcome));
                return;
            }
            // A pull that fails at once (no key, no request) ends
            // before any poll sees it run: watched, its sentence shows.
            checks->watchJob(std::get<1>(outcome));
        });
}

// Tests one account's key over the network and shows the outcome in the line under the rows. A
// refusal is also remembered in `refused_`, which refresh() reads for the dot's colour.
void AscCard::test(std::int64_t accountId) {
    using Tested = SettingsCardsWork::ASCTest;
    handover_.inBackground(
        SettingsCardsWork::testASC(accountId),
        [this, accountId, self = QPointer<QWidget>(this)](std::variant<std::exception_ptr, Tested>& outcome) {
            if (!self) return;  // the card was closed meanwhile
            const std::string text = outcome.index() == 1 ? std::get<1>(outcome).text
                                                          : "Failed: " + sentence(std::get<0>(outcome));
            // Only an answer that says the key was refused sets the mark. A call that threw, such
            // as one with no connection, says nothing against the key, so it counts as not refused
            // and takes away an earlier mark.
            const bool refused = outcome.index() == 1 && std::get<1>(outcome).refused;
            // Compares the new state with the remembered one and redraws only when it changed.
            // Redrawing deletes the row whose Test was pressed, so a repeated result leaves that
            // button and its focus untouched.
            if (refused != bool(refused_.count(accountId))) {
                if (refused) {
                    refused_.insert(accountId);
                } else {
                    refused_.erase(accountId);
                }
                refresh();
            }
            static_cast<QLabel*>(result_)->setText(qs(text));
            // The text is set before the line is shown and scrolled to, so the layout measures the
            // new sentence and not the one before it.
            result_->setVisible(!text.empty());
            // It shows only as a line changed under the rows, away from the
            // Test that keeps the keys: a screen reader is told it once.
            sayAloud(result_, qs(text));
            // The sentence under the rows shows in the page once laid out,
            // beside the Test that still has the keys:
            // its wrapped height may come a pass later, so its next move or
            // resize scrolls it into sight again.
            QTimer::singleShot(0, result_, [result = result_] { showInPage(result); });
            // The label is its parent, so the keeper cannot outlive what it watches.
            auto* keeper = new SightKeeper(result_);
            result_->installEventFilter(keeper);
            // If the sentence needs no new place or height, no move or resize comes, and the
            // keeper is removed after two seconds. If it has already gone, the timer has lost its
            // receiver and does nothing.
            QTimer::singleShot(2000, keeper, &QObject::deleteLater);
        });
}

// Names what is still to be filled in before Connect, or returns nullopt when all three have text.
// Fields holding just spaces count as empty.
std::optional<std::string> AscCard::missing(const QString& issuer, const QString& keyId,
                                            const QString& keyPath) {
    QStringList typed;
    if (issuer.trimmed().isEmpty()) typed << QStringLiteral("the issuer ID");
    if (keyId.trimmed().isEmpty()) typed << QStringLiteral("the key ID");
    const bool noFile = keyPath.trimmed().isEmpty();
    if (typed.isEmpty() && !noFile) return std::nullopt;
    if (typed.isEmpty()) return std::string("Choose the .p8 key file first.");
    // Issuer and key ID both blank with a file given reads "Type the issuer ID and the key ID
    // first." With only the issuer and the file lacking, it reads "Type the issuer ID, and choose
    // the .p8 key file first."
    const QString fields = typed.join(QStringLiteral(" and "));
    if (!noFile) return ("Type " + fields + " first.").toStdString();
    return ("Type " + fields + ", and choose the .p8 key file first.").toStdString();
}

// Saves a new account from the three fields. Widgets are read here on the GUI thread; the worker
// gets plain strings and a closure that reads the key file, so a file error comes back through the
// same outcome as a failed connection.
void AscCard::connectKey() {
    const std::string name = "App Store Connect";
    // Without every part there is nothing to try: say which is missing
    // rather than let the empty path fail as a file that cannot be read.
    if (auto lacking = missing(issuer_->text(), keyId_->text(), keyPath_->text())) {
        feedback_.flash(*lacking);
        return;
    }
    const std::string issuer = issuer_->text().toStdString();
    const std::string keyId = keyId_->text().toStdString();
    const std::string path = keyPath_->text().toStdString();
    ++reading_;
    handover_.inBackground(
        SettingsCardsWork::connectASC(name, issuer, keyId, [path] { return KeyFile::read(path); }),
        [this, self = QPointer<QWidget>(this)](std::variant<std::exception_ptr, std::int64_t>& outcome) {
            if (!self) return;  // the card was closed meanwhile
            // Lowered before the outcome is looked at, so the early return on failure cannot leave
            // the count raised.
            --reading_;
            if (outcome.index() == 0) {
                // The fields are left as they are on failure, so a typing slip can be mended
                // without entering everything again.
                feedback_.flash("Could not connect: " + sentence(std::get<0>(outcome)));
                return;
            }
            issuer_->setText({});
            keyId_->setText({});
            keyPath_->setText({});
            reload_.reloadAll();
            feedback_.flash(stillbrook::platform::localWords("Connected. Key saved to the Keychain."));
            readKeys();
        });
}

// ---- Apple Ads ---------------------------------------------------------------------

QString AdsCard::accountTitle(const stillbrook::AppleAdsWebStatus& status) {
    // The order matters: signed-out comes first, and expiry is looked at only for a session that
    // exists. A valid session with org 123 gives "Signed in · org 123".
    if (!status.signedIn) return QStringLiteral("Not signed in");
    if (status.expired) return QStringLiteral("Sign-in expired");
    QString title = QStringLiteral("Signed in");
    if (status.orgId) title += QString::fromUtf8(" · org ") + qs(*status.orgId);
    return title;
}

// Joins what is known about the session into one line. Signed in two hours ago and never read
// gives "Signed in 2 hours ago · not read yet". An expired session leaves "not read yet" out,
// since nothing can be read until the next sign-in.
QString AdsCard::accountDetail(const stillbrook::AppleAdsWebStatus& status) {
    if (!status.signedIn) return QStringLiteral("Until then: weekly charts, Astro, autocomplete.");
    QStringList parts;
    if (auto signedAt = ago(status.savedAt)) parts << QStringLiteral("signed in ") + *signedAt;
    if (auto readAt = ago(status.lastReadAt)) {
        parts << QStringLiteral("last read ") + *readAt;
    } else if (!status.expired) {
        parts << QStringLiteral("not read yet");
    }
    QString detail = parts.join(QString::fromUtf8(" · "));
    // The pieces start in lower case because any of them may come second; only the first letter of
    // the joined line is raised. The empty check guards the index, as an expired session without
    // usable times yields no pieces.
    if (!detail.isEmpty()) detail[0] = detail[0].toUpper();
    return detail;
}

// The hint for the empty id field: the id in use and a short form of its app's name, or plain "App
// Store id" when none is set.
QString AdsCard::placeholder(const stillbrook::AppleAdsWebStatus& status) {
    if (!status.adamId) return QStringLiteral("App Store id");
    QString text = qs(*status.adamId);
    if (status.adamIdApp) {
        QString app = qs(*status.adamIdApp);
        // Takes the first non-empty part between colons. "Habit Notebook: Daily" gives "Habit
        // Notebook", which is cut to 12 characters below: "Habit Notebo". A name made of colons
        // alone has no such part and stays whole.
        for (const QString& piece : app.split(QLatin1Char(':'))) {
            if (!piece.isEmpty()) {
                app = piece;
                break;
            }
        }
        text += QString::fromUtf8(" · ") + app.left(12);
    }
    return text;
}

// The line under a usable key in draw(). A pull time that is missing or cannot be phrased reads as
// not pulled yet.
QString AdsCard::lastPull() const {
    const QString key = local("Key in Keychain");
    if (auto when = ago(state_.pulled)) return key + QString::fromUtf8(" · pulled ") + *when;
    return key + QString::fromUtf8(" · not pulled from here yet");
}

AdsCard::AdsCard(ChecksModel& checks, SelectionState& selection, Feedback& feedback, Handover& handover,
                 WholeReload& reload, QWidget* parent)
    : CardBody(parent),
      checks_(checks),
      selection_(selection),
      feedback_(feedback),
      handover_(handover),
      reload_(reload) {
    auto* heading = new QWidget(this);
    auto* headingLine = line(heading);
    headingLine->addWidget(themedLabel(QStringLiteral("Read popularity from your Apple Ads account"), 12.5,
                                       QFont::DemiBold, Vedor::ink, heading));
    auto* badge = themedLabel(QStringLiteral("Experimental"), 10, QFont::DemiBold, Vedor::amber, heading);
    badge->setCapsuleBorder(Vedor::amber);
    badge->setContentsMargins(7, 2, 7, 2);
    headingLine->addWidget(badge);
    headingLine->addStretch(1);
    column()->addWidget(heading);
    auto* explain = themedLabel(
        QStringLiteral(
            "Any term in any storefront, the same numbers Apple shows when you add keywords to an ad group. "
            "You sign in once in Tessarine's own window; it reads popularity and nothing else. Experimental: "
            "it uses Apple's own web sign-in, not a public API, so Apple may change or stop it at any time."),
        11, QFont::Normal, Vedor::inkSoft, this);
    explain->setWordWrap(true);
    column()->addWidget(explain);
    // Holds the web session's status and buttons. It and `api_` are emptied and refilled by
    // rebuild(); the input fields lie outside both, so a redraw never clears what is being typed.
    account_ = new QWidget(this);
    auto* account = new QVBoxLayout(account_);
    account->setContentsMargins(0, 0, 0, 0);
    account->setSpacing(8);
    column()->addWidget(account_);
    auto* adam = new QWidget(this);
    auto* adamLine = line(adam);
    adamId_ = new VedorField(QStringLiteral("App Store id"), true, std::nullopt, adam);
    adamId_->setFixedWidth(230);
    adamLine->addWidget(adamId_);
    auto* set = new Pill(QStringLiteral("Set"), std::nullopt, PillKind::quiet, std::nullopt, adam);
    connect(set, &QAbstractButton::clicked, this, [this] {
        const std::string text = adamId_->text().toStdString();
        handover_.inBackground(
            SettingsCardsWork::setAppleAdsAdamId(text),
            [this, self = QPointer<QWidget>(this)](std::variant<std::exception_ptr, bool>& outcome) {
                if (!self) return;  // the card was closed meanwhile
                if (outcome.index() == 0) {
                    feedback_.flash(sentence(std::get<0>(outcome)));
                    return;
                }
                // Emptied on success, so that the placeholder shows again; readState() then brings
                // the new id into it. On failure the typed id stays for another try.
                adamId_->setText({});
                readState();
            });
    });
    adamLine->addWidget(set);
    column()->addWidget(SettingsView::row(QStringLiteral("Read through app"), adam, this));

    auto* hairline = new ColourShape(Vedor::hairline, 1, 0, this);
    hairline->setFixedHeight(1);
    column()->addWidget(hairline);
    auto* charts = themedLabel(QStringLiteral("Weekly charts: the top 500 terms per genre and country, "
                                              "through the Apple Ads API."),
                               11.5, QFont::DemiBold, Vedor::inkSoft, this);
    charts->setWordWrap(true);
    column()->addWidget(charts);
    // The stored API key's row and its last failure. draw() hides this section while no
    // credentials are stored.
    api_ = new QWidget(this);
    auto* api = new QVBoxLayout(api_);
    api->setContentsMargins(0, 0, 0, 0);
    api->setSpacing(8);
    column()->addWidget(api_);
    auto* first = new QWidget(this);
    auto* firstLine = line(first);
    client_ = new VedorField(QStringLiteral("Client ID"), true, std::nullopt, first);
    team_ = new VedorField(QStringLiteral("Team ID"), true, std::nullopt, first);
    firstLine->addWidget(client_, 1);
    firstLine->addWidget(team_, 1);
    column()->addWidget(first);
    auto* second = new QWidget(this);
    auto* secondLine = line(second);
    key_ = new VedorField(QStringLiteral("Key ID"), true, std::nullopt, second);
    adAccount_ = new VedorField(QStringLiteral("Ad account ID"), true, std::nullopt, second);
    secondLine->addWidget(key_, 1);
    secondLine->addWidget(adAccount_, 1);
    keyButton_ = new Pill(QStringLiteral("Choose key"), std::nullopt, PillKind::quiet, std::nullopt, second);
    connect(keyButton_, &QAbstractButton::clicked, this, [this] {
        const QString path = FileChooser::openFile(this, QStringLiteral("Choose key"));
        if (!path.isEmpty()) setKeyPath(path);
    });
    secondLine->addWidget(keyButton_);
    auto* saveButton =
        new Pill(QStringLiteral("Save"), std::nullopt, PillKind::primary, std::nullopt, second);
    connect(saveButton, &QAbstractButton::clicked, this, &AdsCard::save);
    secondLine->addWidget(saveButton);
    // Its Key ID and Save read apart from App Store Connect's and the
    // markets' own.
    nameWithin(second, QStringLiteral("Apple Ads"));
    column()->addWidget(second);
    // The import from a JSON file is built only when the developer switch is on as the card is
    // made; turning it on later does not add the button to an open card.
    if (DeveloperSwitch::on()) {
        auto* json = new Pill(QStringLiteral("Use an apple-ads.json file"),
                              QStringLiteral("doc.badge.gearshape"), PillKind::quiet, std::nullopt, this);
        connect(json, &QAbstractButton::clicked, this, [this] {
            const QString path = FileChooser::openFile(
                this, QStringLiteral(
                          "Choose apple-ads.json (client_id, team_id, key_id, ad_account_id, private_key)"));
            if (path.isEmpty()) return;
            handover_.inBackground(
                SettingsCardsWork::importAppleAdsConfig(path.toStdString()),
                [this, self = QPointer<QWidget>(this)](
                    std::variant<std::exception_ptr, stillbrook::AppleAdsCredentials>& outcome) {
                    if (!self) return;  // the card was closed meanwhile
                    if (outcome.index() == 0) {
                        feedback_.flash(sentence(std::get<0>(outcome)));
                        return;
                    }
                    reload_.reloadAll();
                    feedback_.flash("Apple Ads account " + std::get<1>(outcome).adAccountId + " saved");
                    readState();
                });
        });
        auto* jsonRow = new QWidget(this);
        line(jsonRow)->addWidget(json);
        static_cast<QHBoxLayout*>(jsonRow->layout())->addStretch(1);
        column()->addWidget(jsonRow);
    }
    // Job changes arrive often while a job runs, but rebuild() compares before it draws, so
    // signals that change nothing shown here cost little.
    connect(&feedback_.status(), &StatusState::jobsChanged, this, &AdsCard::refresh);
    // Sign-in and sign-out end in a toast: the stored session is read again.
    connect(&feedback_.status(), &StatusState::toastChanged, this, &AdsCard::readState);
    // `drawn_` is still empty, so this first call always draws, with the state the card starts
    // with. draw() needs `account_`, `api_`, `adamId_` and the models, hence the place at the end
    // of the constructor.
    rebuild();
    readState();
}

// The button shows the file name alone, while `keyPath_` keeps the full path that save() reads. An
// empty path returns the button to "Choose key".
void AdsCard::setKeyPath(const QString& path) {
    keyPath_ = path;
    keyButton_->setTitle(path.isEmpty() ? QStringLiteral("Choose key") : QFileInfo(path).fileName());
}

// Reads the web session, the stored credentials and the counts on a worker, then redraws if
// anything differs. A failed read leaves the previous state on the card.
void AdsCard::readState() {
    ++reading_;
    handover_.readQuietly(
        SettingsCardsWork::appleAdsState(),
        [this, self = QPointer<QWidget>(this)](std::variant<std::exception_ptr, State>& outcome) {
            if (!self) return;  // the card was closed meanwhile
            --reading_;
            if (outcome.index() == 1) state_ = std::get<1>(outcome);
            rebuild();
        });
}

void AdsCard::refresh() {
    // Only the jobs moved: the cached state is drawn again with the new progress.
    rebuild();
}

void AdsCard::rebuild() {
    // The card is drawn from the stored state and the newest jobs of its
    // two kinds: a job list or toast that changes neither keeps the card as
    // it is, so the control a person is on stays under the keys.
    const auto& jobs = feedback_.jobs();
    // Everything the two sections depend on, jobs included: for each kind both the running job,
    // for the progress, and the newest of any status, for the failure line. Something new drawn
    // from elsewhere must join this snapshot, or its changes will not show.
    Drawn drawn{state_, newestJob(jobs, "appleads_web", true), newestJob(jobs, "appleads_web", false),
                newestJob(jobs, "appleads", true), newestJob(jobs, "appleads", false)};
    if (drawn_ && *drawn_ == drawn) return;
    drawn_ = std::move(drawn);
    // Drawn anew while a person is on one of its buttons (a job's progress
    // retitles it), the button of the same name takes the keys back.
    QString focused;
    QWidget* holding = nullptr;
    if (QWidget* now = QApplication::focusWidget();
        now && (account_->isAncestorOf(now) || api_->isAncestorOf(now))) {
        // The name is copied before the widgets are deleted, since the button itself will be gone.
        // It matches after the redraw only because draw() gives the same object names each time.
        focused = now->objectName();
        holding = account_->isAncestorOf(now) ? account_ : api_;
        // One gone with its state (Sign out once signed out) hands them to
        // the control in its place in the same section.
        handOverFocus(holding, holding);
    }
    // Runs after the focus has been noted and handed over; deleting first would lose track of
    // which control had it.
    for (QWidget* section : {account_, api_}) {
        auto* layout = section->layout();
        while (auto* item = layout->takeAt(0)) {
            delete item->widget();
            delete item;
        }
    }
    draw();
    // Nothing to give back if no control here had the focus, or if the one that had it carries no
    // object name.
    if (focused.isEmpty()) return;
    for (QWidget* section : {account_, api_}) {
        // Both sections are searched and the first button of that name wins. A button that is not
        // drawn in the new state is not found, and the focus stays where handOverFocus put it.
        if (auto* again = section->findChild<QWidget*>(focused)) {
            // A widget added to a shown layout is shown by a posted event:
            // the keys follow once it is, unless they went elsewhere meanwhile.
            QMetaObject::invokeMethod(
                again,
                [this, again] {
                    QWidget* now = QApplication::focusWidget();
                    // Takes the focus only if nobody has it or it is still somewhere in this card,
                    // so a person who has moved on to another part of the window is not pulled
                    // back.
                    if (!now || isAncestorOf(now)) again->setFocus(Qt::OtherFocusReason);
                },
                Qt::QueuedConnection);
            return;
        }
    }
}

// Fills the two emptied sections from `state_` and the current jobs. rebuild() is its only caller
// and must clear the layouts first, or the rows would be added a second time.
void AdsCard::draw() {
    const auto& web = state_.web;
    const auto& jobs = feedback_.jobs();
    auto* account = static_cast<QVBoxLayout*>(account_->layout());
    auto* status = new QWidget(account_);
    auto* statusLine = line(status);
    statusLine->addWidget(dot(!web.signedIn ? Vedor::hairlineStrong
                              : web.expired ? Vedor::coral
                                            : Vedor::push,
                              status));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(plainLabel(accountTitle(web), 12.5, QFont::DemiBold,
                                web.signedIn && web.expired ? Vedor::coral : Vedor::ink, status));
    auto* detail = plainLabel(accountDetail(web), 10.5, QFont::Normal, Vedor::inkFaint, status);
    detail->setMaxLines(2);
    texts->addWidget(detail);
    statusLine->addLayout(texts, 1);
    // An expired session is treated like none for reading: it gets the sign-in button in place of
    // the count and the read button.
    if (!web.signedIn || web.expired) {
        auto* signIn =
            new Pill(web.signedIn ? QStringLiteral("Sign in again") : QStringLiteral("Sign in"),
                     QStringLiteral("person.crop.circle"), PillKind::primary, std::nullopt, status);
        signIn->setObjectName(QStringLiteral("signIn"));
        connect(signIn, &QAbstractButton::clicked, this,
                [this] { AppleAdsSignIn::signIn(feedback_, handover_, reload_); });
        statusLine->addWidget(signIn);
    } else {
        auto* count =
            plainLabel(qs(stillbrook::TextTools::compactCount(web.readings)) + QStringLiteral(" readings"),
                       11, QFont::DemiBold, Vedor::inkSoft, status);
        count->setFont(Fonts::system(11, QFont::DemiBold, Fonts::Design::rounded));
        statusLine->addWidget(count);
        auto* read = new Pill(QStringLiteral("Read popularity"), QStringLiteral("arrow.down.circle"),
                              PillKind::quiet, std::nullopt, status);
        read->setObjectName(QStringLiteral("readPopularity"));
        // While a read runs, the button carries its progress. It can still be pressed then, but
        // startJob finds the active job and does nothing.
        showProgress(read, newestJob(jobs, "appleads_web", true), QStringLiteral("Read popularity"));
        connect(read, &QAbstractButton::clicked, this, [this] {
            std::optional<std::int64_t> appId;
            // The shown app is looked up at the press, not when the button was drawn, because a
            // change of selection does not redraw this card.
            if (auto shown = selection_.shownApp()) appId = shown->id;
            startJob(checks_, feedback_, handover_, this, "appleads_web",
                     SettingsCardsWork::startAccountPopularityRead(appId));
        });
        statusLine->addWidget(read);
    }
    // Offered for an expired session too, so that it can be dropped without signing in again
    // first.
    if (web.signedIn) {
        auto* out =
            new Pill(QStringLiteral("Sign out"), std::nullopt, PillKind::danger, std::nullopt, status);
        out->setObjectName(QStringLiteral("signOut"));
        connect(out, &QAbstractButton::clicked, this,
                [this] { AppleAdsSignIn::signOut(feedback_, handover_, reload_); });
        statusLine->addWidget(out);
    }
    account->addWidget(status);
    if (web.problem) {
        auto* problem = plainLabel(qs(*web.problem), 11, QFont::Normal, Vedor::coral, account_);
        problem->setWordWrap(true);
        account->addWidget(problem);
    }
    // Looks at the newest job of the kind only. Once another read starts, that one is newest and
    // not failed, so the old message goes away with the next redraw.
    if (auto last = newestJob(jobs, "appleads_web", false); last && last->status == "failed") {
        auto* failed = plainLabel(qs(last->message.value_or("")), 11, QFont::Normal, Vedor::coral, account_);
        failed->setWordWrap(true);
        account->addWidget(failed);
    }
    // The field wraps either a single-line or a multi-line editor, so both kinds are looked for
    // and whichever is there gets the hint.
    if (auto* edit = adamId_->findChild<QLineEdit*>()) edit->setPlaceholderText(placeholder(web));
    if (auto* edit = adamId_->findChild<QPlainTextEdit*>()) edit->setPlaceholderText(placeholder(web));

    auto* api = static_cast<QVBoxLayout*>(api_->layout());
    api_->setVisible(state_.credentials.has_value());
    // Leaves before `credentials` is used below; without them the section is both hidden and
    // empty.
    if (!state_.credentials) return;
    auto* keyRow = new QWidget(api_);
    auto* keyLine = line(keyRow);
    keyLine->addWidget(dot(state_.keyUsable ? Vedor::push : Vedor::coral, keyRow));
    auto* keyTexts = new QVBoxLayout;
    keyTexts->setSpacing(2);
    keyTexts->addWidget(plainLabel(QStringLiteral("Account ") + qs(state_.credentials->adAccountId), 12.5,
                                   QFont::DemiBold, Vedor::ink, keyRow));
    // A usable key shows when charts were last pulled; otherwise the same line explains in coral
    // what is wrong with the key, matching the dot.
    auto* keyState = plainLabel(state_.keyUsable ? lastPull() : qs(state_.keyText), 10.5, QFont::Normal,
                                state_.keyUsable ? Vedor::inkFaint : Vedor::coral, keyRow);
    keyState->setMaxLines(2);
    keyTexts->addWidget(keyState);
    keyLine->addLayout(keyTexts, 1);
    auto* count = plainLabel(
        qs(stillbrook::TextTools::compactCount(state_.chartReadings)) + QStringLiteral(" readings"), 11,
        QFont::DemiBold, Vedor::inkSoft, keyRow);
    keyLine->addWidget(count);
    auto* pull = new Pill(QStringLiteral("Pull latest week"), QStringLiteral("arrow.down.circle"),
                          PillKind::quiet, std::nullopt, keyRow);
    pull->setObjectName(QStringLiteral("pull"));
    showProgress(pull, newestJob(jobs, "appleads", true), QStringLiteral("Pull latest week"));
    connect(pull, &QAbstractButton::clicked, this, [this] {
        startJob(checks_, feedback_, handover_, this, "appleads", SettingsCardsWork::startAppleAdsPull());
    });
    keyLine->addWidget(pull);
    auto* remove = new Pill(QStringLiteral("Remove"), std::nullopt, PillKind::danger, std::nullopt, keyRow);
    remove->setObjectName(QStringLiteral("remove"));
    connect(remove, &QAbstractButton::clicked, this, [this] {
        // The cleanup step reads the state again, and once the credentials are gone draw() hides
        // this whole section.
        removeThen(feedback_, handover_, reload_, this, "Apple Ads", SettingsCardsWork::removeAppleAds(),
                   [this] { readState(); });
    });
    keyLine->addWidget(remove);
    api->addWidget(keyRow);
    // The same rule as for the popularity read, kept apart by kind: a failed chart pull shows here
    // and not in the account section.
    if (auto last = newestJob(jobs, "appleads", false); last && last->status == "failed") {
        auto* failed = plainLabel(qs(last->message.value_or("")), 11, QFont::Normal, Vedor::coral, api_);
        failed->setWordWrap(true);
        api->addWidget(failed);
    }
}

// Stores the four ids together with the private key. The missing key file is the one thing checked
// here, before any work starts; other refusals come back from the worker as an outcome.
void AdsCard::save() {
    if (keyPath_.isEmpty()) {
        feedback_.flash("Choose the Apple Ads private key (.pem) first");
        return;
    }
    // Filled by position: client, team, key, ad account. The order must follow the struct's
    // members, since swapped strings would still compile. Each is trimmed because pasted ids often
    // bring spaces along.
    stillbrook::AppleAdsCredentials credentials{
        stillbrook::TextTools::trimSpaces(client_->text().toStdString()),
        stillbrook::TextTools::trimSpaces(team_->text().toStdString()),
        stillbrook::TextTools::trimSpaces(key_->text().toStdString()),
        stillbrook::TextTools::trimSpaces(adAccount_->text().toStdString())};
    ++reading_;
    handover_.inBackground(
        SettingsCardsWork::saveAppleAds(credentials,
                                        [path = keyPath_.toStdString()] { return KeyFile::read(path); }),
        [this, self = QPointer<QWidget>(this)](std::variant<std::exception_ptr, bool>& outcome) {
            if (!self) return;  // the card was closed meanwhile
            // As in connectKey, lowered ahead of the failure return so the count stays even.
            --reading_;
            if (outcome.index() == 0) {
                feedback_.flash(sentence(std::get<0>(outcome)));
                return;
            }
            // Cleared only after the save succeeded, the chosen key file included, so that the
            // next account starts from empty fields and a fresh choice of key.
            for (VedorField* field : {client_, team_, key_, adAccount_}) field->setText({});
            setKeyPath({});
            reload_.reloadAll();
            feedback_.flash(
                stillbrook::platform::localWords("Apple Ads saved. The key is in your Keychain."));
            readState();
        });
}

}  // namespace quillmere
