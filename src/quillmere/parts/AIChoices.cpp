#include "quillmere/parts/AIChoices.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>
#include <utility>

#include "quillmere/model/AIState.h"
#include "quillmere/model/Feedback.h"
#include "quillmere/model/SettingsModel.h"
#include "quillmere/parts/SheetParts.h"
#include "quillmere/theme/ControlsAccessible.h"
#include "quillmere/theme/Fields.h"
#include "quillmere/theme/KeyFocus.h"
#include "quillmere/theme/Motion.h"
#include "quillmere/theme/Panels.h"
#include "quillmere/theme/Text.h"
#include "stillbrook/ai/AIRoute.h"
#include "stillbrook/platform/Words.h"

namespace quillmere {

using stillbrook::AISignIn;

namespace {

// A rounded card: fill and edge colours with their opacities.
class Card : public QWidget {
public:
    Card(DynColor fill, double fillAlpha, DynColor edge, double edgeAlpha, double radius,
         QWidget* parent = nullptr)
        : QWidget(parent),
          fill_(fill),
          edge_(edge),
          fillAlpha_(fillAlpha),
          edgeAlpha_(edgeAlpha),
          radius_(radius) {}
    void setLook(DynColor fill, double fillAlpha, DynColor edge, double edgeAlpha) {
        fill_ = fill;
        edge_ = edge;
        fillAlpha_ = fillAlpha;
        edgeAlpha_ = edgeAlpha;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(fill_.alpha(fillAlpha_));
        painter.setPen(QPen(edge_.alpha(edgeAlpha_), 1));
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius_, radius_);
    }

private:
    DynColor fill_, edge_;
    double fillAlpha_, edgeAlpha_, radius_;
};

// The radio mark and a small dot.
class Mark : public QWidget {
public:
    Mark(bool selected, int size, QWidget* parent = nullptr) : QWidget(parent), selected_(selected) {
        setFixedSize(size, size);
    }
    void setSelected(bool selected) {
        selected_ = selected;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
        painter.setPen(QPen(selected_ ? Vedor::ping.now() : Vedor::hairlineStrong.now(), 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(box);
        if (selected_) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(Vedor::ping.now());
            painter.drawEllipse(box.adjusted(box.width() * 0.28, box.height() * 0.28, -box.width() * 0.28,
                                             -box.height() * 0.28));
        }
    }

private:
    bool selected_;
};

class Dot : public QWidget {
public:
    Dot(QColor colour, QWidget* parent = nullptr) : QWidget(parent), colour_(colour) { setFixedSize(7, 7); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour_);
        painter.drawEllipse(QRectF(rect()));
    }

private:
    QColor colour_;
};

}  // namespace

// A whole area that takes a click. Its labels keep their own text colour:
// children inherit a button's foreground role otherwise.
class AIChoices::ClickArea : public QAbstractButton {
public:
    explicit ClickArea(QWidget* parent = nullptr) : QAbstractButton(parent) {
        setForegroundRole(QPalette::WindowText);
        setBackgroundRole(QPalette::Window);
        FocusRing::attach(this);
    }
    // Makes it one of a single choice (a provider's card): heard as a radio
    // button, checked while it is the one chosen. Its owner checks it; a
    // press only asks for the choice, so the chosen one stays chosen.
    // Named before, so that its state is never heard on a nameless control.
    void makeChoice(bool chosen) {
        setAccessibleKind(this, AccessibleKind::choice);
        setCheckable(true);
        setChecked(chosen);
    }

protected:
    void paintEvent(QPaintEvent*) override {}
    void nextCheckState() override {
        if (ownerChecks(this)) return;
        QAbstractButton::nextCheckState();
    }
};

namespace {

QLabel* text(const QString& content, double size, QFont::Weight weight, DynColor colour,
             QWidget* parent = nullptr) {
    auto* label = themedLabel(content, size, weight, colour, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

// A monospaced line in a rounded box, added to the row; the line edit.
QLineEdit* monoBox(QWidget* parent, QHBoxLayout* row) {
    auto* shown = new Card(Vedor::abyss, 0.6, Vedor::hairline, 0, 8, parent);
    shown->setMinimumHeight(28);
    auto* inShown = new QHBoxLayout(shown);
    inShown->setContentsMargins(9, 2, 9, 2);
    auto* edit = plainLineEdit(Fonts::system(11.5, QFont::Normal, Fonts::Design::monospaced), shown);
    inShown->addWidget(edit);
    row->addWidget(shown, 1);
    return edit;
}

}  // namespace

AIChoices::AIChoices(SettingsModel& settings, Feedback& feedback, AIState& ui, bool sideBySide,
                     QWidget* parent)
    : QWidget(parent), settings_(settings), feedback_(feedback), ui_(ui), sideBySide_(sideBySide) {
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(10);
    // A detection's end changes the statuses and the shared state in one
    // go: the cards are built once for both, not once for each and then
    // deleted unseen, their states heard by a screen reader as they go.
    connect(&settings_, &SettingsModel::aiStatusChanged, this, &AIChoices::rebuildSoon);
    connect(&settings_, &SettingsModel::settingsChanged, this, &AIChoices::settingsChanged);
    connect(&ui_, &AIState::changed, this, &AIChoices::rebuildSoon);
    rebuild();
}

std::optional<stillbrook::AIProviderStatus> AIChoices::status(const std::string& provider) const {
    for (const auto& s : settings_.aiStatus())
        if (s.provider == provider) return s;
    return std::nullopt;
}

bool AIChoices::signInWanted(const std::string& provider) const {
    auto s = status(provider);
    if (!s || !s->installed || settings_.shownSettings().usesAPIKey(provider)) return false;
    auto test = ui_.tests.find(provider);
    return s->signIn != AISignIn::plan || (test != ui_.tests.end() && test->second.needsSignIn());
}

AIChoices::Status AIChoices::statusLine(const std::string& provider) const {
    if (auto off = ui_.policy.offMessage(provider)) return {qs(*off), Vedor::coral};
    auto s = status(provider);
    if (!s) return {QStringLiteral("Checking"), Vedor::hairlineStrong};
    if (!s->installed) return {QStringLiteral("Not installed"), Vedor::dead};
    if (settings_.shownSettings().usesAPIKey(provider)) {
        auto stored = ui_.keyStored.find(provider);
        if (stored != ui_.keyStored.end() && stored->second)
            return {qs(stillbrook::platform::localWords("Installed \u00b7 your API key is in the Keychain")),
                    Vedor::push};
        return {QStringLiteral("Installed \u00b7 no API key saved yet"), Vedor::amber};
    }
    const bool good = s->signIn == AISignIn::plan || s->signIn == AISignIn::apiKey;
    return {qs(stillbrook::AIRoute::statusLine(*s)), good ? Vedor::push : Vedor::amber};
}

QString AIChoices::stepHint(const std::optional<std::string>& alternative) {
    QString hint = QString::fromUtf8(stillbrook::AIRoute::terminalSteps);
    if (alternative)
        hint += QStringLiteral(" Also works: ") + qs(*alternative).remove(QStringLiteral("or: "));
    return hint;
}

void AIChoices::rebuildSoon() {
    if (std::exchange(rebuildPending_, true)) return;
    QTimer::singleShot(0, this, [this] {
        if (rebuildPending_) rebuild();
    });
}

void AIChoices::settingsChanged() {
    if (rebuildPending_) return;
    const auto& shown = settings_.shownSettings();
    for (const auto& [provider, keyMode] : builtKeyModes_)
        if (shown.usesAPIKey(provider) != keyMode) return rebuildSoon();
    // Another card's setting, or the choice alone: the cards stand, so
    // that a screen reader hears only the choice that changed, on the
    // controls it knows.
    showChoice();
}

void AIChoices::showChoice() {
    const std::string& chosen = settings_.shownSettings().aiProvider;
    // The one left first, then the one chosen, as a radio group is heard.
    for (const bool chosenPass : {false, true})
        for (const Choice& choice : choices_) {
            const bool isChosen = choice.provider == chosen;
            if (isChosen != chosenPass || !choice.area || choice.area->isChecked() == isChosen) continue;
            choice.area->setChecked(isChosen);
            choice.show(isChosen);
        }
}

void AIChoices::rebuild() {
    rebuildPending_ = false;
    builtKeyModes_.clear();
    for (const char* provider : {"claude", "codex"})
        builtKeyModes_[provider] = settings_.shownSettings().usesAPIKey(provider);
    // A detection that lands late (a slow machine, a tool that answers
    // slowly) rebuilds the cards under the keys: they go on to the like of
    // the control they were on. Keys on a part that stands stay.
    QWidget* keys = QApplication::focusWidget();
    bool keysStay = isAncestorOf(keys);
    for (const Route& r : routes_)
        if (r.details && r.details->isAncestorOf(keys)) keysStay = false;
    if ((ollama_ && ollama_->isAncestorOf(keys)) || (bottom_ && bottom_->isAncestorOf(keys)))
        keysStay = false;
    choices_.clear();
    // The cards, their choices and each tool's access stand while the tools
    // allowed stay the same: what they show inside is drawn anew, so that a
    // screen reader never hears them deleted and told again.
    bool same = !routes_.empty() && ollama_;
    for (const Route& r : routes_)
        same = same && r.card && r.header && r.allowed == ui_.policy.enabled(r.provider);
    same = same && ollamaAllowed_ == ui_.policy.enabled("ollama");
    if (!same || !keysStay) handOverFocus(this, this);
    if (same) {
        for (Route& r : routes_) fillRoute(r);
        fillOllama();
        showChoice();
        if (bottom_) {
            QWidget* line = bottomLine();
            delete column_->replaceWidget(bottom_, line);
            bottom_->deleteLater();
            bottom_ = line;
        }
        return;
    }
    routes_.clear();
    while (QLayoutItem* item = column_->takeAt(0)) {
        if (item->widget()) item->widget()->deleteLater();
        if (item->layout()) {
            while (QLayoutItem* inner = item->layout()->takeAt(0)) {
                if (inner->widget()) inner->widget()->deleteLater();
                delete inner;
            }
        }
        delete item;
    }
    auto* tools = sideBySide_ ? static_cast<QBoxLayout*>(new QHBoxLayout) : new QVBoxLayout;
    tools->setSpacing(12);
    for (const char* provider : {"claude", "codex"}) tools->addWidget(route(provider), 1, Qt::AlignTop);
    column_->addLayout(tools);
    column_->addWidget(ollamaRow());
    bottom_ = bottomLine();
    column_->addWidget(bottom_);
}

namespace {

// The header keeps its texts this clear of its edge, inside which its focus
// ring is drawn.
constexpr int ringRoom = 6;

// Puts `now` in `was`'s place in `layout`; `was` goes once the turn ends,
// hidden at once unless it holds the keys, which are handed over first.
void replaceIn(QLayout* layout, QWidget* was, QWidget* now) {
    delete layout->replaceWidget(was, now);
    if (!was->isAncestorOf(QApplication::focusWidget())) was->hide();
    was->deleteLater();
}

}  // namespace

QWidget* AIChoices::route(const std::string& provider) {
    const bool allowed = ui_.policy.enabled(provider);
    auto* card = new Card(Vedor::abyss, 0.40, Vedor::hairline, 1.0, 12, this);
    // The header is the card's click area: its focus ring is drawn inside
    // its edge, so the header keeps its texts `ringRoom` clear of that edge,
    // and the card's margins leave as much less room around it; the texts
    // stand where they would without it.
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(13 - ringRoom, 13 - ringRoom, 13 - ringRoom, 13);
    column->setSpacing(9 - ringRoom);

    Route r{provider, allowed, card, nullptr, nullptr, nullptr};
    auto* header = new ClickArea(card);
    header->setObjectName(QStringLiteral("aiRouteHeader"));
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(0, 0, 0, 0);
    r.header = header;
    column->addWidget(header);
    if (allowed) {
        auto* mode = new Segments(
            {{QStringLiteral("plan"),
              provider == "codex" ? QStringLiteral("My ChatGPT plan") : QStringLiteral("My Claude plan")},
             {QStringLiteral("key"), QStringLiteral("My API key")}},
            settings_.shownSettings().usesAPIKey(provider) ? QStringLiteral("key") : QStringLiteral("plan"),
            card);
        // Each provider's card has its "My API key": each says whose it is.
        mode->setAccessibleName(qs(stillbrook::AIRoute::title(provider)) + QStringLiteral(" access"));
        nameChoicesWithin(mode, qs(stillbrook::AIRoute::title(provider)));
        connect(mode, &Segments::picked, this, [this, provider](const QString& value) {
            settings_.setAIKeyMode(provider, value == QStringLiteral("key"));
        });
        auto* modeRow = new QHBoxLayout;
        modeRow->setContentsMargins(26 + ringRoom, 0, ringRoom, 0);
        modeRow->addWidget(mode, 0, Qt::AlignLeft);
        column->addLayout(modeRow);
        r.mode = mode;
        auto* details = new QWidget(card);
        column->addWidget(details);
        r.details = details;
    }
    routes_.push_back(r);
    fillRoute(routes_.back());
    return card;
}

void AIChoices::fillRoute(Route& r) {
    const std::string& provider = r.provider;
    const bool selected = settings_.shownSettings().aiProvider == provider;
    const bool allowed = r.allowed;
    auto* card = static_cast<Card*>(r.card.data());
    ClickArea* header = r.header;
    card->setLook(selected ? Vedor::ping : Vedor::abyss, selected ? 0.10 : 0.40,
                  selected ? Vedor::ping : Vedor::hairline, selected ? 0.55 : 1.0);

    // What the header shows, drawn anew in it: texts only, which take no keys.
    const Status line = statusLine(provider);
    auto* face = new QWidget(header);
    face->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* headerRow = new QHBoxLayout(face);
    headerRow->setContentsMargins(ringRoom, ringRoom, ringRoom, ringRoom);
    headerRow->setSpacing(10);
    auto* mark = new Mark(selected, 16, face);
    headerRow->addWidget(mark, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    texts->addWidget(text(qs(stillbrook::AIRoute::title(provider)), 13, QFont::DemiBold,
                          allowed ? Vedor::ink : Vedor::inkFaint, face));
    texts->addWidget(
        text(qs(stillbrook::AIRoute::detail(provider)), 11, QFont::Normal, Vedor::inkSoft, face));
    auto* statusRow = new QHBoxLayout;
    statusRow->setSpacing(6);
    auto test = ui_.tests.find(provider);
    QColor dot = test != ui_.tests.end() ? (test->second.ok ? Vedor::push.now() : Vedor::coral.now())
                                         : line.colour.now();
    statusRow->addWidget(new Dot(dot, face));
    statusRow->addWidget(text(line.text, 11, QFont::Normal, allowed ? Vedor::inkSoft : Vedor::coral, face),
                         1);
    texts->addLayout(statusRow);
    headerRow->addLayout(texts, 1);
    QLayout* headerLayout = header->layout();
    if (QLayoutItem* old = headerLayout->count() ? headerLayout->itemAt(0) : nullptr; old && old->widget())
        replaceIn(headerLayout, old->widget(), face);
    else
        headerLayout->addWidget(face);
    const QString name = qs(stillbrook::AIRoute::title(provider)) + QStringLiteral(". ") + line.text;
    if (header->accessibleName() != name) header->setAccessibleName(name);
    if (!header->property("quillmere.aiChoice").isValid()) {
        // Its name tells the status, which a check changes.
        setFocusRole(header, QStringLiteral("ai.choose.") + qs(provider));
        header->makeChoice(selected);
        header->setProperty("quillmere.aiChoice", true);
        connect(header, &QAbstractButton::clicked, this, [this, provider, allowed] {
            if (allowed) settings_.chooseAI(provider);
        });
    }
    choices_.push_back({provider, header, [card, mark](bool chosen) {
                            mark->setSelected(chosen);
                            card->setLook(chosen ? Vedor::ping : Vedor::abyss, chosen ? 0.10 : 0.40,
                                          chosen ? Vedor::ping : Vedor::hairline, chosen ? 0.55 : 1.0);
                        }});
    if (!allowed || !r.details) return;

    const bool keyMode = settings_.shownSettings().usesAPIKey(provider);
    if (r.mode && r.mode->selection() != (keyMode ? QStringLiteral("key") : QStringLiteral("plan")))
        r.mode->setSelection(keyMode ? QStringLiteral("key") : QStringLiteral("plan"));
    auto* box = new QWidget(card);
    auto* details = new QVBoxLayout(box);
    details->setContentsMargins(26 + ringRoom, 6, ringRoom, 0);
    details->setSpacing(9);
    auto s = status(provider);
    if (s && !s->installed) {
        if (auto install = stillbrook::AIRoute::installCommand(provider))
            details->addWidget(command(QStringLiteral("1. Install it"), *install,
                                       stillbrook::AIRoute::installAlternative(provider)));
        if (!keyMode) {
            if (auto signIn = stillbrook::AIRoute::signInCommand(provider))
                details->addWidget(
                    command(QStringLiteral("2. Sign in with your plan"), *signIn, std::nullopt));
        }
    }
    if (signInWanted(provider)) {
        if (auto signIn = stillbrook::AIRoute::signInCommand(provider))
            details->addWidget(command(s->signIn == AISignIn::plan ? QStringLiteral("Sign in again")
                                                                   : QStringLiteral("Sign in with your plan"),
                                       *signIn, std::nullopt));
    }
    if (keyMode) details->addWidget(keyField(provider));
    if (s && s->installed) {
        auto* testRow = new QHBoxLayout;
        testRow->setSpacing(8);
        const bool testing = ui_.testing.contains(provider);
        auto* pill =
            new Pill(testing ? QStringLiteral("Testing") : QStringLiteral("Test"), QStringLiteral("bolt"),
                     PillKind::quiet, testing ? std::optional<double>(0.35) : std::nullopt, box);
        pill->setEnabled(!testing);
        setFocusRole(pill, QStringLiteral("ai.test.") + qs(provider));
        connect(pill, &QAbstractButton::clicked, this, [this, provider] { settings_.testAI(provider); });
        testRow->addWidget(pill);
        if (test != ui_.tests.end() && test->second.ok) {
            // A passed test reads as one: the check mark, then its time.
            auto* passed = new ColourShape(Vedor::push, 0, 0, box);
            passed->setObjectName(QStringLiteral("testPassedMark"));
            passed->setFixedSize(13, 13);
            passed->setSymbol(QStringLiteral("checkmark.circle.fill"), 12, Vedor::push);
            testRow->addWidget(passed, 0, Qt::AlignVCenter);
            testRow->addSpacing(-4);
            testRow->addWidget(text(qs(test->second.line()), 11, QFont::Normal, Vedor::push, box));
        }
        testRow->addStretch(1);
        details->addLayout(testRow);
    }
    if (test != ui_.tests.end() && !test->second.ok)
        details->addWidget(text(qs(test->second.text), 11, QFont::Normal, Vedor::coral, box));
    if (details->isEmpty()) box->setMaximumHeight(0);
    replaceIn(r.card->layout(), r.details, box);
    r.details = box;
}

QWidget* AIChoices::command(const QString& title, const std::string& line,
                            const std::optional<std::string>& alt) {
    auto* box = new QWidget(this);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(text(title, 11, QFont::DemiBold, Vedor::ink, box));
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    auto* code = monoBox(box, row);  // selectable, one line, never rich text
    code->setText(qs(line));
    code->setReadOnly(true);
    code->setCursorPosition(0);
    code->setAccessibleName(title);
    auto* copy =
        new Pill(QStringLiteral("Copy"), QStringLiteral("doc.on.doc"), PillKind::quiet, std::nullopt, box);
    copy->setAccessibleName(QStringLiteral("Copy: ") + title);
    const QString copied = qs(line);
    connect(copy, &QAbstractButton::clicked, this, [this, copied] {
        QApplication::clipboard()->clear();
        QApplication::clipboard()->setText(copied);
        feedback_.flash(stillbrook::platform::localWords("Copied. Paste it into Terminal"));
    });
    row->addWidget(copy);
    column->addLayout(row);
    column->addWidget(text(stepHint(alt), 10.5, QFont::Normal, Vedor::inkFaint, box));
    return box;
}

QWidget* AIChoices::keyField(const std::string& provider) {
    const bool codex = provider == "codex";
    auto stored = ui_.keyStored.find(provider);
    const bool hasKey = stored != ui_.keyStored.end() && stored->second;
    auto* box = new QWidget(this);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(5);
    const QString keyTitle =
        codex ? QStringLiteral("Your OpenAI API key") : QStringLiteral("Your Anthropic API key");
    column->addWidget(text(keyTitle, 11, QFont::DemiBold, Vedor::ink, box));
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    auto* field = monoBox(box, row);
    field->setObjectName(QStringLiteral("apiKey-") + qs(provider) + QLatin1Char('-') +
                         QString::number(ui_.keyTick));
    field->setEchoMode(QLineEdit::Password);
    field->setAccessibleName(keyTitle);
    field->setPlaceholderText(
        hasKey ? qs(stillbrook::platform::localWords("Saved in your Keychain. Paste a new one to replace it"))
               : (codex ? QString::fromUtf8("sk-proj-\u2026") : QString::fromUtf8("sk-ant-\u2026")));
    field->setText(qs(ui_.keyDrafts[provider]));
    auto* save =
        new Pill(QStringLiteral("Save"), std::nullopt,
                 ui_.keyDrafts[provider].empty() ? PillKind::quiet : PillKind::primary, std::nullopt, box);
    save->setEnabled(!ui_.keyDrafts[provider].empty());
    connect(field, &QLineEdit::textEdited, this, [this, provider, save](const QString& typed) {
        ui_.keyDrafts[provider] = typed.toStdString();
        save->setEnabled(!typed.isEmpty());
        save->setKind(typed.isEmpty() ? PillKind::quiet : PillKind::primary);
    });
    connect(save, &QAbstractButton::clicked, this,
            [this, provider] { settings_.saveAIKey(provider, ui_.keyDrafts[provider]); });
    row->addWidget(save);
    if (hasKey) {
        auto* remove = new Pill(QStringLiteral("Remove"), std::nullopt, PillKind::danger, std::nullopt, box);
        connect(remove, &QAbstractButton::clicked, this,
                [this, provider] { settings_.saveAIKey(provider, std::nullopt); });
        row->addWidget(remove);
    }
    column->addLayout(row);
    column->addWidget(
        text(qs(stillbrook::platform::localWords("The key stays in your Keychain and goes only to ")) +
                 (codex ? QStringLiteral("OpenAI, through Codex CLI")
                        : QStringLiteral("Anthropic, through Claude Code")) +
                 QStringLiteral(". They bill you per use."),
             10.5, QFont::Normal, Vedor::inkFaint, box));
    return box;
}

QWidget* AIChoices::ollamaRow() {
    const std::string provider = "ollama";
    const bool allowed = ui_.policy.enabled(provider);
    // Made in its part, named and given its role before it takes its state,
    // so that nothing is heard of a nameless box outside the window, and the
    // keys on it stay on it as the check changes what the row shows.
    auto* row = new ClickArea(this);
    row->setAccessibleName(qs(stillbrook::AIRoute::title(provider)));
    setFocusRole(row, QStringLiteral("ai.choose.ollama"));
    row->makeChoice(settings_.shownSettings().aiProvider == provider);
    row->setMinimumHeight(38);
    auto* stack = new QHBoxLayout(row);
    stack->setContentsMargins(0, 0, 0, 0);
    connect(row, &QAbstractButton::clicked, this, [this, provider, allowed] {
        if (allowed) settings_.chooseAI(provider);
    });
    ollama_ = row;
    ollamaAllowed_ = allowed;
    fillOllama();
    return row;
}

void AIChoices::fillOllama() {
    const std::string provider = "ollama";
    const bool selected = settings_.shownSettings().aiProvider == provider;
    const bool allowed = ollamaAllowed_;
    ClickArea* row = ollama_;
    auto* frame = new Card(selected ? Vedor::ping : Vedor::abyss, selected ? 0.10 : 0.0,
                           selected ? Vedor::ping : Vedor::hairline, selected ? 0.55 : 1.0, 10, row);
    auto* layout = new QHBoxLayout(frame);
    layout->setContentsMargins(13, 6, 13, 6);
    layout->setSpacing(9);
    auto* mark = new Mark(selected, 13, frame);
    layout->addWidget(mark);
    layout->addWidget(text(qs(stillbrook::AIRoute::title(provider)), 12, QFont::DemiBold, Vedor::ink, frame));
    auto s = status(provider);
    QString line = !allowed ? qs(*ui_.policy.offMessage(provider))
                            : (s ? qs(stillbrook::AIRoute::statusLine(*s)) : QStringLiteral("Checking"));
    layout->addWidget(text(line, 11, QFont::Normal, allowed ? Vedor::inkFaint : Vedor::coral, frame), 1);
    // The chosen Ollama's Test shows in its row; it is made for the row
    // either way, so that a change of choice shows it in place.
    QWidget* testPart = nullptr;
    if (s && s->installed && allowed) {
        testPart = new QWidget(frame);
        auto* testLine = new QHBoxLayout(testPart);
        testLine->setContentsMargins(0, 0, 0, 0);
        testLine->setSpacing(9);
        const bool testing = ui_.testing.contains(provider);
        auto* pill = new Pill(testing ? QStringLiteral("Testing") : QStringLiteral("Test"),
                              QStringLiteral("bolt"), PillKind::quiet, std::nullopt, testPart);
        setFocusRole(pill, QStringLiteral("ai.test.ollama"));
        connect(pill, &QAbstractButton::clicked, this, [this, provider] { settings_.testAI(provider); });
        testLine->addWidget(pill);
        auto test = ui_.tests.find(provider);
        if (test != ui_.tests.end())
            testLine->addWidget(text(test->second.ok ? qs(test->second.line()) : QStringLiteral("Failed"), 11,
                                     QFont::Normal, test->second.ok ? Vedor::push : Vedor::coral, testPart));
        testPart->setVisible(selected);
        layout->addWidget(testPart);
    }
    QLayout* stack = row->layout();
    if (QLayoutItem* old = stack->count() ? stack->itemAt(0) : nullptr; old && old->widget())
        replaceIn(stack, old->widget(), frame);
    else
        stack->addWidget(frame);
    choices_.push_back({provider, row, [frame, mark, testPart](bool chosen) {
                            mark->setSelected(chosen);
                            frame->setLook(chosen ? Vedor::ping : Vedor::abyss, chosen ? 0.10 : 0.0,
                                           chosen ? Vedor::ping : Vedor::hairline, chosen ? 0.55 : 1.0);
                            if (testPart) testPart->setVisible(chosen);
                        }});
}

QWidget* AIChoices::bottomLine() {
    auto* box = new QWidget(this);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    auto* check =
        new Pill(ui_.checking ? QStringLiteral("Checking") : QStringLiteral("Check again"),
                 ui_.checking ? std::nullopt : std::optional<QString>(QStringLiteral("arrow.clockwise")),
                 PillKind::quiet, ui_.checking ? std::optional<double>(0.3) : std::nullopt, box);
    // The cards are built anew as the check starts and ends: the keys on
    // the button stay on the one in its place. While it checks it keeps them
    // and does nothing, rather than send them on to a control on the way.
    setFocusRole(check, QStringLiteral("ai.checkAgain"));
    if (ui_.checking) check->setAccessibleDescription(QStringLiteral("The AI tools are being checked."));
    connect(check, &QAbstractButton::clicked, this, [this, checking = ui_.checking] {
        if (!checking) settings_.refreshAI(true);
    });
    row->addWidget(check);
    row->addWidget(
        text(QStringLiteral("Tessarine sells no AI. It writes only when you press a button, with the plan "
                            "or key you pick here."),
             10.5, QFont::Normal, Vedor::inkFaint, box),
        1);
    return box;
}

}  // namespace quillmere
