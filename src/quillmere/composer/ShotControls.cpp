/*
 * Holds the controls for editing one shot: its text fields with the check results, the choice of
 * its screen and the choice of its background. Each control finds its shot by id in the state,
 * writes through the state's edits and is brought up to date by the changed signal. To avoid
 * needless rebuilding, each compares a signature of what it shows and replaces its child widgets
 * only when that differs. The colour panel is shared by the whole program and reports to one
 * callback at a time, whichever was set last.
 */
#include "quillmere/composer/ShotControls.h"

#include <QConicalGradient>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "quillmere/composer/ComposerCore.h"
#include "quillmere/composer/ComposerParts.h"
#include "quillmere/composer/ComposerState.h"
#include "quillmere/composer/ScreenThumbCache.h"
#include "quillmere/parts/HighlightField.h"
#include "quillmere/theme/ControlsAccessible.h"
#include "quillmere/theme/Fields.h"
#include "quillmere/theme/Icons.h"
#include "quillmere/theme/Motion.h"
#include "quillmere/theme/Text.h"

namespace quillmere {

using namespace stillbrook;

namespace {

// Gives a copy, so it stays valid when the set changes. It is empty without a set or once the shot
// has been removed, which callers have to expect.
std::optional<Shot> shotOf(const ComposerState& state, std::int64_t id) {
    if (!state.set()) return std::nullopt;
    for (const auto& shot : state.set()->shots)
        if (shot.id == id) return shot;
    return std::nullopt;
}

// Alpha is dropped and channels outside 0 to 1 are clamped; a text that can't be read as a colour
// becomes black.
QColor opaque(const std::string& css) {
    const RGB c = RGB::css(css).value_or(RGB::black);
    return QColor::fromRgbF(float(std::clamp(c.r, 0.0, 1.0)), float(std::clamp(c.g, 0.0, 1.0)),
                            float(std::clamp(c.b, 0.0, 1.0)), 1.0f);
}

// A raw screen in phone proportions: the cached small picture, cropped to
// fill, or glassHigh while there is none.
class ScreenThumbButton : public PressButton {
public:
    // The extra 5 points leave 2.5 on each side of the picture for the ring. A width of 40 makes a
    // button of 45 x 91 around a picture 40 wide.
    ScreenThumbButton(std::optional<std::filesystem::path> file, double width, bool ringed, QWidget* parent)
        : PressButton(parent), file_(std::move(file)), ringed_(ringed) {
        setFixedSize(int(width + 5), int(width * 2.17 + 5));
        // ready() is sent for every file the shared cache finishes, so each button repaints only
        // for its own. Without a file there is nothing to wait for.
        if (file_)
            connect(&ScreenThumbCache::shared(), &ScreenThumbCache::ready, this, [this](const QString& done) {
                if (done.toStdString() == file_->string()) update();
            });
    }

protected:
    // Painting is also what asks for the picture: the first time the cache answers nothing and
    // starts decoding, the plain fill is drawn, and ready() brings a second painting.
    void paintLabel(QPainter& p) override {
        const QRectF frame = QRectF(rect()).adjusted(2.5, 2.5, -2.5, -2.5);
        QPainterPath clip;
        clip.addRoundedRect(frame, 5, 5);
        p.save();
        p.setClipPath(clip);
        std::optional<QImage> image = file_ ? ScreenThumbCache::shared().image(*file_) : std::nullopt;
        if (image && !image->isNull()) {
            // Scaled until both sides cover the frame, then centred, and the clip cuts the rest: a
            // 220 x 101 picture in a 40 x 86 frame becomes about 187 x 86 and loses its sides.
            const QSizeF scaled = QSizeF(image->size()).scaled(frame.size(), Qt::KeepAspectRatioByExpanding);
            const QRectF target(frame.center() - QPointF(scaled.width() / 2, scaled.height() / 2), scaled);
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.drawImage(target, *image);
        } else {
            p.fillRect(frame, Vedor::glassHigh.now());
        }
        // Ends the clip, which would otherwise cut off the ring drawn outside the frame.
        p.restore();
        if (ringed_) {
            p.setPen(QPen(Vedor::ping.now(), 2));
            p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 6.5, 6.5);
        }
    }

private:
    std::optional<std::filesystem::path> file_;
    bool ringed_;
};

class AddScreenButton : public PressButton {
public:
    // The same size formula as in ScreenThumbButton, so this button lines up with the thumbnails
    // before it.
    AddScreenButton(double width, QWidget* parent) : PressButton(parent) {
        setFixedSize(int(width + 5), int(width * 2.17 + 5));
        setToolTip(QStringLiteral("Add images…"));
        // The languages panel has its own "Add images…"; this one ends the set.
        setAccessibleName(QStringLiteral("Add images at the end of the set…"));
    }

protected:
    void paintLabel(QPainter& p) override {
        const QRectF frame = QRectF(rect()).adjusted(2.5, 2.5, -2.5, -2.5);
        paintDashedOutline(p, frame, 5, 1.2, 4, 3);
        Icons::paint(p, QStringLiteral("plus"), QRectF(frame.center() - QPointF(5.5, 5.5), QSizeF(11, 11)),
                     Vedor::inkSoft.now());
    }
};

class Swatch : public PressButton {
public:
    Swatch(const std::string& colour, double size, bool ringed, QWidget* parent)
        : PressButton(parent), colour_(colour), ringed_(ringed) {
        setFixedSize(int(size + 6), int(size + 6));
        setToolTip(qs(colour));
        setAccessibleName(QStringLiteral("Colour ") + qs(colour));
        // One choice of the row, heard checked while it is the background;
        // the row is drawn anew with the ring where the choice went.
        setAccessibleKind(this, AccessibleKind::choice);
        setCheckable(true);
        setChecked(ringed);
    }
    const std::string& colour() const { return colour_; }
    bool ringed() const { return ringed_; }

protected:
    // A click must not toggle the check mark by itself: it stays as the constructor set it, and a
    // changed background has the row make new swatches.
    void nextCheckState() override {}
    void paintLabel(QPainter& p) override {
        const QRectF box = QRectF(rect()).adjusted(3, 3, -3, -3);
        QPainterPath path;
        path.addRoundedRect(box, 6, 6);
        p.fillPath(path, opaque(colour_));
        p.setPen(QPen(Vedor::hairlineStrong.now(), 1));
        p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
        if (ringed_) {
            p.setPen(QPen(Vedor::ping.now(), 2));
            p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 8, 8);
        }
    }

private:
    std::string colour_;
    bool ringed_;
};

class ColorWell : public PressButton {
public:
    // `chosen`: the background is none of the row's colours.
    ColorWell(double size, bool chosen, QWidget* parent) : PressButton(parent) {
        setFixedSize(int(size + 6), int(size + 6));
        setToolTip(QStringLiteral("Another colour"));
        setAccessibleKind(this, AccessibleKind::choice);
        setCheckable(true);
        setChecked(chosen);
    }

protected:
    // As in Swatch, a click leaves the mark alone: opening the panel does not choose a colour yet.
    void nextCheckState() override {}
    void paintLabel(QPainter& p) override {
        const QRectF box = QRectF(rect()).adjusted(3, 3, -3, -3);
        QConicalGradient wheel(box.center(), 0);
        const QColor stops[] = {Qt::red, Qt::yellow, Qt::green, Qt::cyan, Qt::blue, QColor(0x80, 0x00, 0x80),
                                Qt::red};
        // Seven stops at 0, 1/6 and so on up to 1. Red is both first and last, so the wheel closes
        // without a seam.
        for (int i = 0; i < 7; ++i) wheel.setColorAt(i / 6.0, stops[i]);
        QPainterPath path;
        path.addRoundedRect(box, 6, 6);
        p.setOpacity(0.85);
        p.fillPath(path, wheel);
        p.setOpacity(1);
        Icons::paint(p, QStringLiteral("eyedropper"), QRectF(box.center() - QPointF(4.5, 4.5), QSizeF(9, 9)),
                     Qt::white);
        p.setPen(QPen(Vedor::hairlineStrong.now(), 1));
        p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    }
};

}  // namespace

// ---- IssueChips ----

IssueChips::IssueChips(std::shared_ptr<ThumbBox> box, std::vector<ComposerIssue> notes, QWidget* parent)
    : QWidget(parent), box_(std::move(box)), notes_(std::move(notes)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    row->addStretch(1);
    check_ = new ColourShape(Vedor::push, 0, 0, this);
    static_cast<ColourShape*>(check_)->setSymbol(QStringLiteral("checkmark"), 9.5, Vedor::push);
    check_->setFixedSize(10, 10);
    row->addWidget(check_);
    label_ = themedLabel({}, 11, QFont::DemiBold, Vedor::inkFaint, this);
    label_->setMaxLines(2);
    label_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(label_);
    // The result comes later from the box. Without a box there is no signal to wait for, and
    // refresh() stays at "Checking…".
    if (box_) connect(box_.get(), &ThumbBox::filled, this, [this] { refresh(); });
    refresh();
}

QString IssueChips::shownText() const {
    return label_->text();
}

DynColor IssueChips::shownColour() const {
    return label_->colour();
}

void IssueChips::refresh() {
    // Everything the last result may have left is cleared first, as the branches below set only
    // what they need.
    check_->hide();
    setToolTip({});
    if (!box_ || !box_->done()) {
        label_->setText(QStringLiteral("Checking…"));
        label_->setFont(Fonts::system(11));
        label_->setColour(Vedor::inkFaint);
        return;
    }
    const auto all = findingsOf(box_.get(), notes_);
    label_->setFont(Fonts::system(11, QFont::DemiBold));
    if (all.empty()) {
        check_->show();
        label_->setText(QStringLiteral("Fits · contrast OK · safe areas"));
        label_->setColour(Vedor::push);
        return;
    }
    // One failure among the findings is enough for coral, wherever it stands in the list. The
    // label has room for the first message only, and the tooltip carries them all.
    const bool fail = std::any_of(all.begin(), all.end(),
                                  [](const auto& i) { return i.level == ComposerIssue::Level::fail; });
    label_->setText(qs(all.front().message));
    label_->setColour(fail ? Vedor::coral : Vedor::amber);
    QStringList lines;
    for (const auto& i : all) lines << qs(i.message);
    setToolTip(lines.join(QLatin1Char('\n')));
}

// ---- ShotFields ----

std::vector<std::string> ShotFields::slotsFor(const ComposerState& state, const Shot& shot) {
    // Without a set the slots of "bold" are used. A template that is not found has no slots, which
    // leaves the caption as the only field.
    const std::string id = state.set() ? state.set()->templateId(shot) : std::string("bold");
    auto t = ComposerTemplates::get(id);
    return t ? templateSlots(t->manifest) : std::vector<std::string>{};
}

// Which fields exist is decided here, once, by the slots of the shot's template; sync() later
// fills them but neither adds nor removes any.
ShotFields::ShotFields(ComposerState& state, std::int64_t shotId, QWidget* parent)
    : QWidget(parent), state_(state), shotId_(shotId) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    const auto shot = shotOf(state_, shotId_).value_or(Shot{});
    const auto slotNames = slotsFor(state_, shot);
    auto has = [&](const char* slot) {
        return std::find(slotNames.begin(), slotNames.end(), slot) != slotNames.end();
    };
    // Ties a field to one member of ShotText for both directions: the edit handler writes the
    // member, and the pair kept in fields_ lets sync() read it back.
    auto bind = [this](VedorField* field, std::string ShotText::*member) {
        fields_.emplace_back(field, member);
        connect(field, &VedorField::textEdited, this, [this, member](const QString& text) {
            state_.edits().setText(shotId_, [&](ShotText& t) { t.*member = text.toStdString(); });
        });
    };
    caption_ = new HighlightField(QStringLiteral("Caption"), qs(state_.locale()), this);
    // The caption is not in fields_, since it is exchanged as markup and not as plain text; sync()
    // handles it on its own.
    connect(caption_, &HighlightField::markupEdited, this, [this](const QString& markup) {
        state_.edits().setText(shotId_, [&](ShotText& t) { t.caption = markup.toStdString(); });
    });
    column->addWidget(caption_);
    if (has("subcaption")) {
        auto* sub = new VedorField(QStringLiteral("Subline (optional)"), false, std::nullopt, this);
        bind(sub, &ShotText::subcaption);
        column->addWidget(sub);
    }
    if (has("figure")) {
        auto* pair = new QHBoxLayout;
        pair->setSpacing(6);
        auto* figure = new VedorField(QStringLiteral("Number"), false, std::nullopt, this);
        figure->setFixedWidth(90);
        auto* label = new VedorField(QStringLiteral("What the number counts"), false, std::nullopt, this);
        bind(figure, &ShotText::figure);
        bind(label, &ShotText::figureLabel);
        pair->addWidget(figure);
        pair->addWidget(label, 1);
        column->addLayout(pair);
    }
    if (has("tag")) {
        auto* tag = new VedorField(QStringLiteral("Tag on the card (optional)"), false, std::nullopt, this);
        bind(tag, &ShotText::tag);
        column->addWidget(tag);
    }
    auto* counterRow = new QHBoxLayout;
    counterRow->setSpacing(8);
    counter_ = themedLabel({}, 11, QFont::Normal, Vedor::inkFaint, this);
    counterRow->addWidget(counter_);
    counterRow->addStretch(1);
    chipsHolder_ = new QWidget(this);
    auto* chips = new QHBoxLayout(chipsHolder_);
    chips->setContentsMargins(0, 0, 0, 0);
    counterRow->addWidget(chipsHolder_, 2);
    column->addLayout(counterRow);
    connect(&state_, &ComposerState::changed, this, &ShotFields::sync);
    sync();
}

// Finds a field by the beginning of its placeholder, "Subline" for example, but "Number" has to
// match in full. The answer is null when the template has no such slot.
VedorField* ShotFields::field(const QString& placeholder) const {
    for (const auto& [f, member] : fields_) {
        if (member == &ShotText::subcaption && placeholder.startsWith("Subline")) return f;
        if (member == &ShotText::figure && placeholder == "Number") return f;
        if (member == &ShotText::figureLabel && placeholder.startsWith("What")) return f;
        if (member == &ShotText::tag && placeholder.startsWith("Tag")) return f;
    }
    return nullptr;
}

QString ShotFields::counterText() const {
    return counter_->text();
}

void ShotFields::sync() {
    const ShotText text = state_.edits().text(shotId_);
    // Only changes from elsewhere are written back: a field being typed in
    // keeps its cursor.
    for (auto& [field, member] : fields_)
        if (field->text().toStdString() != text.*member) field->setText(qs(text.*member));
    caption_->setLocale(qs(state_.locale()));
    if (caption_->markup().toStdString() != text.caption) caption_->setMarkup(qs(text.caption));
    counter_->setText(qs(ShotSetEdits::captionCount(text.caption, state_.locale())));
    const auto shot = shotOf(state_, shotId_);
    const std::string signature =
        shot && state_.set() ? shotSignature(*state_.set(), *shot, state_.locale()) : std::string();
    // The chips are kept while the shot looks the same. Without chips the signature does not stop
    // the work: plan() may have had nothing to give before, so it is asked again on each change.
    if (signature == chipsSignature_ && chips_) return;
    chipsSignature_ = signature;
    // The layout is cleared and the pointer emptied ahead of the early returns, so that chips_
    // does not name a widget that belonged to the former state.
    clearLayout(chipsHolder_->layout());
    chips_ = nullptr;
    if (!shot) return;
    auto planned = state_.findings().plan(*shot, state_.locale(), std::string(ComposerSize::requiredId));
    if (!planned) return;
    chips_ = new IssueChips(state_.thumbs().box(*planned, 296), planned->notes, chipsHolder_);
    chipsHolder_->layout()->addWidget(chips_);
}

// ---- ScreenChoices ----

std::vector<std::string> ScreenChoices::candidates(const ComposerState& state) {
    // Collects the screens used in the current language in the order of the shots, each name once:
    // shots with a, b, a give a, b. Shots without a text or a screen in this language add nothing.
    std::vector<std::string> out;
    if (!state.set()) return out;
    for (const auto& shot : state.set()->shots) {
        auto it = shot.texts.find(state.locale());
        if (it == shot.texts.end() || !it->second.screen) continue;
        if (std::find(out.begin(), out.end(), *it->second.screen) == out.end())
            out.push_back(*it->second.screen);
    }
    return out;
}

ScreenChoices::ScreenChoices(ComposerState& state, std::int64_t shotId, double size, QWidget* parent)
    : QWidget(parent), state_(state), shotId_(shotId), size_(size) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    // Each button has 2.5 points of its own around the picture, so a spacing of 1 shows as a gap
    // of 6.
    row->setSpacing(6 - 5);
    connect(&state_, &ComposerState::changed, this, &ScreenChoices::refresh);
    refresh();
}

void ScreenChoices::refresh() {
    const auto names = candidates(state_);
    const auto current = state_.edits().text(shotId_).screen;
    std::string signature = current.value_or("") + "|";
    for (const auto& n : names) signature += n + ",";
    // The add button is put in on every build, so an empty list means that nothing has been built
    // yet. The chosen screen is part of the signature because the ring depends on it.
    if (signature == signature_ && !buttons_.empty()) return;
    signature_ = signature;
    clearLayout(layout());
    buttons_.clear();
    // At most six screens are offered, the first ones in the order of the set; the add button
    // follows them.
    for (std::size_t i = 0; i < names.size() && i < 6; ++i) {
        const std::string name = names[i];
        auto* button = new ScreenThumbButton(state_.files().url(name), size_, current == name, this);
        connect(button, &QAbstractButton::clicked, this,
                [this, name] { state_.edits().setText(shotId_, [&](ShotText& t) { t.screen = name; }); });
        layout()->addWidget(button);
        buttons_.push_back(button);
    }
    auto* add = new AddScreenButton(size_, this);
    // Called without a shot, unlike the tile menu, which names the shot to start from.
    connect(add, &QAbstractButton::clicked, this, [this] { state_.screens().pickImages(); });
    layout()->addWidget(add);
    buttons_.push_back(add);
    static_cast<QHBoxLayout*>(layout())->addStretch(1);
}

// ---- ColorPanelTarget ----

ColorPanelTarget& ColorPanelTarget::shared() {
    static QPointer<ColorPanelTarget> one;
    if (!one) one = new ColorPanelTarget;
    return *one;
}

// The dialog is made on first use and then kept, so its signal is connected once; who hears of a
// change is decided by onChange_ alone.
QColorDialog* ColorPanelTarget::panel() {
    if (!panel_) {
        panel_ = new QColorDialog;
        // Without buttons there is no confirming: each change of the colour is reported while the
        // user still moves through the dialog.
        panel_->setOption(QColorDialog::NoButtons);
        panel_->setOption(QColorDialog::ShowAlphaChannel, false);
        panel_->setModal(false);
        panel_->setWindowTitle(QStringLiteral("Colours"));
        // Showing the panel leaves the keyboard with the window the user works in.
        panel_->setAttribute(Qt::WA_ShowWithoutActivating);
        connect(panel_, &QColorDialog::currentColorChanged, this, &ColorPanelTarget::changed);
    }
    return panel_;
}

// A new callback replaces the former one, so the open panel now edits for the new caller. The
// order is fixed: silence, set the colour, then listen.
void ColorPanelTarget::open(const std::string& hex, std::function<void(const std::string&)> onChange) {
    onChange_ = nullptr;  // setting the colour below must not report it
    panel()->setCurrentColor(opaque(hex));
    onChange_ = std::move(onChange);
    panel_->show();
    panel_->raise();
}

// Silent while open() sets the start colour. The dialog may hand over a colour in another model,
// such as HSV, so it is converted before the channels are read, and it is reported as opaque hex
// text.
void ColorPanelTarget::changed(const QColor& colour) {
    if (!onChange_ || !colour.isValid()) return;
    const QColor rgb = colour.toRgb();
    onChange_(RGB(rgb.redF(), rgb.greenF(), rgb.blueF(), 1).hex());
}

// ---- BackgroundSwatches ----

std::string BackgroundSwatches::current(const ComposerState& state, const Shot& shot) {
    if (!state.set()) return {};
    auto t = ComposerTemplates::get(state.set()->templateId(shot));
    std::optional<TemplateManifest::ColorVar> var = t ? t->manifest.color("background") : std::nullopt;
    // The template says which variable its background is, with "--bg" as the name if it says
    // nothing. An override under that name wins over the template's own value.
    const std::string key = var ? var->name : std::string("--bg");
    const auto overrides = state.set()->overrides(shot);
    if (auto it = overrides.find(key); it != overrides.end()) return it->second;
    return var ? var->value : std::string();
}

std::vector<std::string> BackgroundSwatches::proposals(const ComposerState& state, const Shot& shot) {
    std::vector<std::string> all;
    if (state.set())
        if (auto t = ComposerTemplates::get(state.set()->templateId(shot)))
            if (auto var = t->manifest.color("background")) all.push_back(var->value);
    // The template's own background was added first, so it leads the row and can be chosen again
    // after an override; the colours derived from the icon colour follow.
    for (auto& c : ComposerColors::swatches(state.iconColor())) all.push_back(std::move(c));
    std::vector<std::string> out;
    // A repeated colour keeps its first place, and the list ends at six: c1 followed by c2, c1, c3
    // gives c1, c2, c3.
    for (auto& c : all)
        if (std::find(out.begin(), out.end(), c) == out.end() && out.size() < 6) out.push_back(std::move(c));
    return out;
}

BackgroundSwatches::BackgroundSwatches(ComposerState& state, std::int64_t shotId, double size, bool forShot,
                                       QWidget* parent)
    : QWidget(parent), state_(state), shotId_(shotId), size_(size), forShot_(forShot) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    // Each swatch has 3 points around its box for the ring, so a spacing of 1 shows as a gap of 7.
    row->setSpacing(7 - 6);
    connect(&state_, &ComposerState::changed, this, &BackgroundSwatches::refresh);
    refresh();
}

void BackgroundSwatches::refresh() {
    const auto shot = shotOf(state_, shotId_);
    // When the shot has been removed, the row stays as it was last built.
    if (!shot) return;
    const auto list = proposals(state_, *shot);
    const std::string now = current(state_, *shot);
    std::string signature = now + "|";
    for (const auto& c : list) signature += c + ",";
    // The current colour is in the signature next to the proposals, because it alone decides where
    // the ring goes. well_ is still empty on the first call, which forces the first build.
    if (signature == signature_ && well_) return;
    signature_ = signature;
    clearLayout(layout());
    swatches_.clear();
    bool ringed = false;
    for (const auto& colour : list) {
        // Hex colours may be written in either case, so "#1A2B3C" and "#1a2b3c" count as the same
        // background.
        const bool isNow = qs(colour).compare(qs(now), Qt::CaseInsensitive) == 0;
        ringed = ringed || isNow;
        auto* swatch = new Swatch(colour, size_, isNow, this);
        connect(swatch, &QAbstractButton::clicked, this,
                [this, colour] { state_.edits().setBackground(colour, forShot_); });
        layout()->addWidget(swatch);
        swatches_.push_back(swatch);
    }
    // Checked when no swatch matched, so the row still shows a choice while the background is a
    // colour of the user's own.
    well_ = new ColorWell(size_, !ringed, this);
    connect(well_, &QAbstractButton::clicked, this, [this] {
        const auto shot = shotOf(state_, shotId_);
        const std::string hex = shot ? current(state_, *shot) : std::string();
        // The panel can stay open after this row is gone. The callback therefore holds a guarded
        // pointer to the state and a copy of the flag, and must not capture this.
        QPointer<ComposerState> target(&state_);
        const bool forShot = forShot_;
        ColorPanelTarget::shared().open(hex, [target, forShot](const std::string& colour) {
            if (target) target->edits().setBackground(colour, forShot);
        });
    });
    layout()->addWidget(well_);
    static_cast<QHBoxLayout*>(layout())->addStretch(1);
}

}  // namespace quillmere
