/*
 * Builds the welcome page with its three step cards, through which apps are brought in and App
 * Store Connect and an AI are connected. Slow work is handed to the background, and its callbacks
 * check whether the page still exists before they touch it. Two methods keep the page in step with
 * its state: refreshForm derives the Connect form from the fields, keyPath_ and connecting_, while
 * refresh asks for the accounts again and showAccounts swaps the form for the connected line.
 * Showing the page starts the cards' entrance, and leaving it empties the form.
 */
#include "quillmere/window/Welcome.h"

#include <QFileInfo>
#include <QGraphicsEffect>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <variant>

#include "quillmere/imports/WelcomeImports.h"
#include "quillmere/model/AIState.h"
#include "quillmere/model/Background.h"
#include "quillmere/model/Feedback.h"
#include "quillmere/model/Handover.h"
#include "quillmere/model/SelectionState.h"
#include "quillmere/model/SettingsCardsWork.h"
#include "quillmere/model/SettingsModel.h"
#include "quillmere/model/SheetsModel.h"
#include "quillmere/model/WholeReload.h"
#include "quillmere/parts/AIChoices.h"
#include "quillmere/services/FileChooser.h"
#include "quillmere/settings/CardParts.h"
#include "quillmere/theme/Fields.h"
#include "quillmere/theme/Icons.h"
#include "quillmere/theme/Panels.h"
#include "quillmere/theme/TessarineIcon.h"
#include "quillmere/theme/Text.h"
#include "quillmere/window/Screens.h"
#include "stillbrook/asc/KeyFile.h"
#include "stillbrook/facade/audits/AuditRecords.h"
#include "stillbrook/model/PlainError.h"
#include "stillbrook/model/TextTools.h"
#include "stillbrook/platform/Words.h"
#include "stillbrook/telemetry/Telemetry.h"
#include "stillbrook/telemetry/TelemetryEvent.h"

namespace quillmere {

namespace {

using CardParts::local;

// A card's entrance: it fades in and rises 10 points along the snap spring.
class Entrance : public QGraphicsEffect {
public:
    // The effect begins at progress 0, so a card that has it stays invisible until start is
    // called.
    explicit Entrance(QWidget* card) : QGraphicsEffect(card), progress_(0, Vedor::springSnap) {
        // Taking the effect off deletes it, and this code runs inside a signal of its own member.
        // The removal is therefore queued until that call has returned, and it is dropped if the
        // card goes first.
        QObject::connect(&progress_, &SpringValue::changed, this, [this, card](double value) {
            update();
            // Once settled the card draws directly again, so its text and
            // fields are not drawn through an off-screen copy.
            if (value == 1 && progress_.target() == 1)
                QMetaObject::invokeMethod(
                    card, [card] { card->setGraphicsEffect(nullptr); }, Qt::QueuedConnection);
        });
    }
    void start() { progress_.setTarget(1); }

protected:
    void draw(QPainter* painter) override {
        // Opacity is held between 0 and 1, the movement is not: a spring value of 0.5 draws the
        // card half faded and 5 points low, one of 1.05 fully opaque and half a point high.
        double shown = std::clamp(progress_.value(), 0.0, 1.0);
        painter->save();
        painter->setOpacity(painter->opacity() * shown);
        painter->translate(0, 10 * (1 - progress_.value()));
        // Through an off-screen copy of the card: drawn straight into this
        // painter, a child with an effect of its own (a dimmed block) would
        // open a second painter on the window and draw nothing.
        QPoint offset;
        const QPixmap card = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
        painter->drawPixmap(offset, card);
        painter->restore();
    }

private:
    SpringValue progress_;
};

// The number in a circle at the head of a card. The first step has the accent colour, as its card
// does; the others keep a quiet tone.
class StepBadge : public QWidget {
public:
    StepBadge(int number, bool first, QWidget* parent) : QWidget(parent), number_(number), first_(first) {
        setFixedSize(24, 24);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(first_ ? Vedor::ping.now() : Vedor::glassHigh.now());
        p.drawEllipse(QRectF(rect()));
        p.setFont(Fonts::system(12, QFont::Bold, Fonts::Design::rounded));
        p.setPen(first_ ? Vedor::onPing.now() : Vedor::inkSoft.now());
        p.drawText(QRectF(rect()), Qt::AlignCenter, QString::number(number_));
    }

private:
    int number_;
    bool first_;
};

}  // namespace

// The models are kept by reference and must outlive the page. The cards are built before the first
// refreshForm and refresh, as both touch controls that addApps and asc create.
WelcomeView::WelcomeView(SheetsModel& sheets, SettingsModel& settings, SelectionState& selection,
                         Feedback& feedback, Handover& handover, WholeReload& reload, QWidget* parent)
    : QWidget(parent),
      sheets_(sheets),
      settings_(settings),
      selection_(selection),
      feedback_(feedback),
      handover_(handover),
      reload_(reload) {
    // At most 1040 wide, centred; a narrower area gives the column its
    // whole width.
    auto* centre = new QHBoxLayout(this);
    centre->setContentsMargins(0, 0, 0, 0);
    auto* page = new QWidget(this);
    page->setMaximumWidth(1040);
    page->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Only the page has a stretch factor, so it grows first and the spacers share what is left
    // beyond its maximum. An area 1300 wide leaves 130 on each side, one below 1040 leaves
    // nothing.
    centre->addStretch(0);
    centre->addWidget(page, 1);
    centre->addStretch(0);
    column_ = page;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(36, 36, 36, 36);
    column->setSpacing(26);

    auto* header = new QHBoxLayout;
    header->setSpacing(16);
    auto* art = new AppIconArt(TessarineIcon::Detail::full, page);
    art->setFixedSize(64, 64);
    header->addWidget(art);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(5);
    QLabel* title = wrappingLabel(QStringLiteral("Welcome to Tessarine"), 28, QFont::Bold, Vedor::ink, page);
    // The label is made with a size and a weight only; the rounded design and the tighter letter
    // spacing need a font of their own.
    QFont titleFont = Fonts::system(28, QFont::Bold, Fonts::Design::rounded);
    titleFont.setLetterSpacing(QFont::AbsoluteSpacing, -0.4);
    title->setFont(titleFont);
    titles->addWidget(title);
    titles->addWidget(wrappingLabel(
        QStringLiteral("See where your apps rank for the phrases people type into the App Store, "
                       "in every market you sell in, and what to change next."),
        13.5, QFont::Normal, Vedor::inkSoft, page));
    header->addLayout(titles, 1);
    column->addLayout(header);

    // Both cards ask for at least 250 in height and sit at the top, so they end level while their
    // contents fit in that. The third card has a row to itself and needs no minimum.
    auto* cards = new QHBoxLayout;
    cards->setSpacing(16);
    cards->addWidget(
        step(1, QStringLiteral("Add your apps"),
             QStringLiteral("Search the store, or bring in what you already track."), 0.04, 250, addApps()),
        1, Qt::AlignTop);
    cards->addWidget(
        step(2, QStringLiteral("Connect App Store Connect"),
             QStringLiteral("Optional. Reads your private keyword fields and lets you create versions "
                            "you review first."),
             0.11, 250, asc()),
        1, Qt::AlignTop);
    column->addLayout(cards);
    column->addWidget(
        step(3, QStringLiteral("Connect your AI"),
             QStringLiteral("Optional. Writes listing options and local phrases with your Claude or "
                            "ChatGPT plan, or your own API key. Checks work without it."),
             0.18, 0, new AIChoices(settings_, feedback_, AIState::shared(), true)));
    column->addWidget(wrappingLabel(
        local("Your data stays in one database on this Mac. Tessarine sends searches to Apple, "
              "calls App Store Connect once you connect it, and runs your AI when it writes for "
              "you. It also shares anonymous usage counts and crash reports, never your "
              "keywords or apps; turn that off in Settings \u2192 Privacy."),
        11.5, QFont::Normal, Vedor::inkFaint, page));
    column->addStretch(1);

    // Either signal leads to the same full refresh, which looks up the import folder and the
    // accounts again without asking what has changed.
    connect(&selection_, &SelectionState::appsChanged, this, &WelcomeView::refresh);
    connect(&settings_, &SettingsModel::settingsChanged, this, &WelcomeView::refresh);
    // Gives the form its first titles and button state. The refresh after it only starts the
    // account read; until the answer comes, the form is what shows.
    refreshForm();
    refresh();
}

// Wraps `content` in a titled card, with the accent for step 1 alone. The content is built before
// its card exists and so arrives without a parent; from here on it belongs to the card.
QWidget* WelcomeView::step(int number, const QString& title, const QString& subtitle, double delay,
                           int minHeight, QWidget* content) {
    const bool first = number == 1;
    auto* card = new GlassPanel(16, first, first ? std::optional<DynColor>(Vedor::ping) : std::nullopt, this);
    card->setMinimumHeight(minHeight);
    auto* stack = new QVBoxLayout(card);
    stack->setContentsMargins(20, 20, 20, 20);
    stack->setSpacing(14);
    auto* head = new QHBoxLayout;
    head->setSpacing(10);
    head->addWidget(new StepBadge(number, first, card));
    head->addWidget(wrappingLabel(title, 15, QFont::DemiBold, Vedor::ink, card), 1);
    stack->addLayout(head);
    stack->addWidget(wrappingLabel(subtitle, 12, QFont::Normal, Vedor::inkSoft, card));
    content->setParent(card);
    stack->addWidget(content);
    stack->addStretch(1);
    card->setAccessibleName(title);
    // Kept for showEvent, which starts each card's entrance after its own delay, given in seconds.
    cards_.emplace_back(card, delay);
    return card;
}

// Builds the buttons of step 1. Two of them depend on state and are shown or hidden elsewhere:
// folder_ by refresh, addAll_ by showAccounts.
QWidget* WelcomeView::addApps() {
    auto* box = new QWidget;
    auto* stack = new QVBoxLayout(box);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(9);
    auto* search = new Pill(QStringLiteral("Search the App Store"), QStringLiteral("magnifyingglass"),
                            PillKind::primary, std::nullopt, box);
    connect(search, &QAbstractButton::clicked, this, [this] { sheets_.setAddAppOpen(true); });
    stack->addWidget(search, 0, Qt::AlignLeft);
    folder_ = new Pill(QStringLiteral("Import from a folder"), QStringLiteral("clock.arrow.circlepath"),
                       PillKind::quiet, std::nullopt, box);
    connect(folder_, &QAbstractButton::clicked, this, [this] {
        // Looked up again on the click, since the folder may have gone after refresh showed the
        // button.
        if (auto folder = WelcomeImports::asoFolder())
            WelcomeImports::importFolder(selection_, feedback_, handover_, reload_, *folder);
    });
    stack->addWidget(folder_, 0, Qt::AlignLeft);
    astro_ = new Pill(QStringLiteral("Import an Astro export"), QStringLiteral("tray.and.arrow.down"),
                      PillKind::quiet, std::nullopt, box);
    connect(astro_, &QAbstractButton::clicked, this,
            [this] { WelcomeImports::chooseAstro(this, selection_, feedback_, handover_, reload_); });
    stack->addWidget(astro_, 0, Qt::AlignLeft);
    addAll_ = new Pill(QStringLiteral("Add every app from App Store Connect"),
                       QStringLiteral("square.stack.3d.down.right"), PillKind::quiet, std::nullopt, box);
    // There is nothing to add from until showAccounts has been given an account.
    addAll_->hide();
    connect(addAll_, &QAbstractButton::clicked, this, &WelcomeView::addEveryApp);
    stack->addWidget(addAll_, 0, Qt::AlignLeft);
    stack->addSpacing(2);
    stack->addWidget(wrappingLabel(QStringLiteral("Or start a brainstorm from a topic, with no app at all."),
                                   11, QFont::Normal, Vedor::inkFaint, box));
    return box;
}

// Builds both faces of step 2 in one box: the form, and the lines shown once an account exists.
// The form is visible at first, and showAccounts switches between the two.
QWidget* WelcomeView::asc() {
    auto* box = new QWidget;
    auto* stack = new QVBoxLayout(box);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(14);

    form_ = new QWidget(box);
    auto* form = new QVBoxLayout(form_);
    form->setContentsMargins(0, 0, 0, 0);
    form->setSpacing(8);
    issuer_ = new VedorField(QStringLiteral("Issuer ID"), true, std::nullopt, form_);
    form->addWidget(issuer_);
    auto* keyRow = new QHBoxLayout;
    keyRow->setSpacing(8);
    keyId_ = new VedorField(QStringLiteral("Key ID"), true, std::nullopt, form_);
    keyRow->addWidget(keyId_, 1);
    keyFile_ = new Pill(QStringLiteral("Choose .p8"), std::nullopt, PillKind::quiet, std::nullopt, form_);
    connect(keyFile_, &QAbstractButton::clicked, this, &WelcomeView::chooseKey);
    keyRow->addWidget(keyFile_);
    form->addLayout(keyRow);
    connect_ =
        new Pill(QStringLiteral("Connect"), QStringLiteral("link"), PillKind::quiet, std::nullopt, form_);
    connect(connect_, &QAbstractButton::clicked, this, &WelcomeView::connectKey);
    // Return in either field connects, when the button could.
    for (VedorField* field : {issuer_, keyId_}) {
        connect(field, &VedorField::submitted, this, [this] {
            // The signal says nothing about the button, so its state is tested here: Return with a
            // part of the form missing does nothing.
            if (connect_->isEnabled()) connectKey();
        });
    }
    form->addWidget(connect_, 0, Qt::AlignLeft);
    form->addWidget(wrappingLabel(
        local("Users and Access \u2192 Integrations \u2192 App Store Connect API. The key stays in "
              "your Keychain and goes only to Apple."),
        11, QFont::Normal, Vedor::inkFaint, form_));
    // Typing is followed through these signals. Code that sets the fields itself calls refreshForm
    // afterwards, as hideEvent and keyChosen do.
    connect(issuer_, &VedorField::textEdited, this, &WelcomeView::refreshForm);
    connect(keyId_, &VedorField::textEdited, this, &WelcomeView::refreshForm);
    stack->addWidget(form_);

    connected_ = new QWidget(box);
    auto* row = new QHBoxLayout(connected_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    auto* mark = new QLabel(connected_);
    mark->setPixmap(Icons::pixmap("checkmark.circle.fill", 13, Vedor::push.now(), devicePixelRatioF()));
    row->addWidget(mark);
    connectedTitle_ = themedLabel({}, 12.5, QFont::DemiBold, Vedor::ink, connected_);
    row->addWidget(connectedTitle_, 1);
    stack->addWidget(connected_);
    connectedKey_ = wrappingLabel({}, 11, QFont::Normal, Vedor::inkFaint, box);
    stack->addWidget(connectedKey_);
    connected_->hide();
    connectedKey_->hide();
    return box;
}

void WelcomeView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Set while the page is being visited. Coming back from a minimised window finds it still set,
    // because hideEvent returns early then, and so the cards do not enter a second time.
    if (appear_) return;
    appear_ = true;
    for (auto [card, delay] : cards_) {
        // Every card gets its effect at once, which hides it, and is then started in its turn: the
        // delays of 0.04, 0.11 and 0.18 seconds follow each other about 70 ms apart. The card owns
        // the effect, and setting a new one deletes the old.
        card->setGraphicsEffect(new Entrance(card));
        QPointer<QWidget> target = card;
        QTimer::singleShot(static_cast<int>(delay * 1000), card, [target] {
            // The effect is looked up when the timer fires rather than captured, since the one set
            // above may have been replaced or taken off by then.
            if (auto* entrance = dynamic_cast<Entrance*>(target ? target->graphicsEffect() : nullptr))
                entrance->start();
        });
    }
}

// Leaving the page ends its form: coming back starts empty, and the cards
// enter again. A minimised window is not leaving.
void WelcomeView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (event->spontaneous()) return;
    // Lets the next showEvent run the entrance again. connecting_ is not touched: a connection
    // under way goes on, and its own callback resets the flag.
    appear_ = false;
    issuer_->setText({});
    keyId_->setText({});
    keyPath_.clear();
    refreshForm();
}

// Derives every changing part of the form from the two fields, keyPath_ and connecting_, and must
// be called after a change to any of them. The button is primary and enabled only when issuer, key
// ID and file are all there.
void WelcomeView::refreshForm() {
    const bool filled = !issuer_->text().isEmpty() && !keyId_->text().isEmpty() && !keyPath_.empty();
    keyFile_->setTitle(keyPath_.empty() ? QStringLiteral("Choose .p8") : QFileInfo(qs(keyPath_)).fileName());
    connect_->setTitle(connecting_ ? QString::fromUtf8("Connecting\u2026") : QStringLiteral("Connect"));
    connect_->setKind(filled ? PillKind::primary : PillKind::quiet);
    // While it connects the button keeps the keys and does nothing (a
    // press is ignored in connectKey): disabled, it would send them on to
    // the next card's controls and back, each move heard.
    connect_->setBusy(connecting_ ? std::optional<double>(0.3) : std::nullopt);
    connect_->setAccessibleDescription(connecting_ ? QStringLiteral("The key is being connected.")
                                                   : QString());
    connect_->setEnabled(filled);
}

// The folder is looked up right here, the accounts in the background, so the folder button is up
// to date before the rest of the page.
void WelcomeView::refresh() {
    if (auto folder = WelcomeImports::asoFolder()) {
        folder_->setToolTip(QStringLiteral("Keywords, ranks and the change log from ") + qs(*folder));
        folder_->show();
    } else {
        folder_->hide();
    }
    // The read may end after the page is gone; the callback then finds a null pointer and leaves.
    QPointer<WelcomeView> self = this;
    using Accounts = std::vector<stillbrook::ASCAccount>;
    handover_.inBackground(SettingsCardsWork::ascAccounts(),
                           [self](std::variant<std::exception_ptr, Accounts>& outcome) {
                               if (!self) return;
                               // A failing read counts as no account.
                               self->showAccounts(outcome.index() == 1 ? std::get<1>(outcome) : Accounts{});
                           });
}

// Shows either the form or the connected lines, never both, and offers the "add every app" button
// of step 1 along with the latter. With several accounts only the first one is named.
void WelcomeView::showAccounts(const std::vector<stillbrook::ASCAccount>& accounts) {
    const bool any = !accounts.empty();
    form_->setVisible(!any);
    connected_->setVisible(any);
    connectedKey_->setVisible(any);
    addAll_->setVisible(any);
    if (any) {
        const auto& account = accounts.front();
        connectedTitle_->setText(QString::fromUtf8("Connected \u00b7 ") + qs(account.name));
        connectedKey_->setText(QStringLiteral("Key ") + qs(account.keyId) +
                               local(" is in your Keychain. Use \u201cAdd every app\u201d in step 1."));
    }
    // Sent after each answer, with or without an account, once the controls show it.
    Q_EMIT refreshed();
}

void WelcomeView::chooseKey() {
    QString file = FileChooser::openKeyFile(this, QString::fromUtf8("Choose the AuthKey_\u2026.p8 file"));
    // A cancelled dialog gives an empty name and leaves an earlier choice in place.
    if (file.isEmpty()) return;
    keyChosen(file.toStdString());
}

// Takes the path over and, where the file name carries the key's ID, fills that field in. The file
// itself is not opened before connectKey.
void WelcomeView::keyChosen(const std::string& path) {
    keyPath_ = path;
    const std::string name = std::filesystem::path(path).filename().string();
    const std::string marker = "AuthKey_";
    auto at = name.find(marker);
    // An ID already in the field is kept. The marker may stand anywhere in the name, so a prefix
    // put before it does no harm.
    if (keyId_->text().isEmpty() && at != std::string::npos) {
        auto start = at + marker.size();
        auto dot = name.find('.', start);
        // For "AuthKey_AB12CD34EF.p8" the marker is at 0, so start is 8 and the dot is at 18: ten
        // characters from 8 on give "AB12CD34EF". Without a dot everything after the marker is
        // taken.
        keyId_->setText(qs(name.substr(start, dot == std::string::npos ? dot : dot - start)));
    }
    refreshForm();
}

void WelcomeView::connectKey() {
    // The button stays enabled while it connects, so connecting_ is what stops a second press from
    // starting another connection. The other tests hold for any caller, not just the button.
    if (connecting_ || issuer_->text().isEmpty() || keyId_->text().isEmpty() || keyPath_.empty()) return;
    connecting_ = true;
    refreshForm();
    // Copied and trimmed now: the work runs off this thread and must not reach for the fields,
    // which may be edited or gone by then.
    const std::string issuer = stillbrook::TextTools::trimSpaces(issuer_->text().toStdString());
    const std::string keyId = stillbrook::TextTools::trimSpaces(keyId_->text().toStdString());
    const std::string path = keyPath_;
    // The page is held by a guarded pointer, the models by plain reference: the outcome is
    // reported even if the page is gone by then, which needs the models to outlive the work.
    QPointer<WelcomeView> self = this;
    // The file is the user's pick and may be anything: it is read off the
    // window's thread, and only up to a key file's size.
    handover_.inBackground(
        SettingsCardsWork::connectASC("App Store Connect", issuer, keyId,
                                      [path] { return stillbrook::KeyFile::read(path); }),
        [self, &selection = selection_, &feedback = feedback_,
         &reload = reload_](std::variant<std::exception_ptr, std::int64_t>& outcome) {
            if (outcome.index() == 1) {
                // Connecting before tracking anything completes a first-run
                // step; the app list is still the one from before the connection.
                if (selection.apps().empty())
                    stillbrook::Telemetry::send(stillbrook::TelemetryEvent::firstRunStepDone(
                        stillbrook::TelemetryEvent::FirstRunStep::asc));
                // Emptied only on success; after a failure the entries stay, ready for another
                // try.
                if (self) {
                    self->issuer_->setText({});
                    self->keyId_->setText({});
                    self->keyPath_.clear();
                }
                reload.reloadAll();
                feedback.flash(stillbrook::platform::localWords("Connected. The key is in your Keychain."));
            } else {
                feedback.flash("Could not connect: " +
                               stillbrook::PlainError::describe(std::get<0>(outcome)));
            }
            if (!self) return;
            // Reset before refreshForm, which reads it for the button's title and busy state. The
            // refresh then reads the accounts, and once the new one is found the form gives way to
            // the connected lines.
            self->connecting_ = false;
            self->refreshForm();
            self->refresh();
        });
}

// Reached through addAll_, which is hidden while no account is known. The page waits for nothing
// here: when selection_ reports changed apps, refresh runs as usual.
void WelcomeView::addEveryApp() {
    reload_.run("App Store Connect", SettingsCardsWork::ascAddAll());
}

}  // namespace quillmere
