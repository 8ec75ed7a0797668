/*
 * Builds the column of controls that edit the current template version directly, and keeps them in
 * step with the editor state. Data goes round in a loop: a control calls the state's tweak() with
 * a note and an edit, the state announces changed(), and refresh() reads the new values back into
 * the controls. refresh() compares a short text describing which controls are needed with the last
 * one, rebuilds the column when it differs, and then fills in the values in either case. The
 * controls hold no truth of their own, so a handler must go through the state and not set another
 * control itself.
 */
#include "quillmere/templateeditor/TweakPanel.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <string>

#include "quillmere/composer/ComposerParts.h"
#include "quillmere/composer/ShotControls.h"
#include "quillmere/templateeditor/CardPaint.h"
#include "quillmere/templateeditor/TemplateWrenlowState.h"
#include "quillmere/templateeditor/TweakSlider.h"
#include "quillmere/theme/Fields.h"
#include "quillmere/theme/Icons.h"

namespace quillmere {

using stillbrook::RGB;
using stillbrook::TemplateManifest;

namespace {

// A value truncated toward zero, with a hyphen-minus for negatives.
QString whole(double value) {
    // The fraction is dropped, not rounded: 38.7 gives "38", and -0.4 gives "0" without a sign
    // because the integer has no negative zero.
    return QString::number(static_cast<long long>(std::trunc(value)));
}

// Whole percent, rounded half away from zero: 0.29 × 100 lies just below 29
// in binary and must still read 29.
QString percent(double value) {
    return QString::number(std::llround(value * 100));
}

}  // namespace

// The list is built on the first call and lives until the program ends, so the returned reference
// stays valid.
const std::vector<std::int64_t>& TweakPanel::menuWeights() {
    static const std::vector<std::int64_t> weights = {500, 600, 700, 800, 900};
    return weights;
}

// Names more than the menu offers: 400 reads "Regular" though menuWeights() starts at 500, and a
// weight between the steps, such as 450, reads "450".
QString TweakPanel::weightName(std::int64_t weight) {
    switch (weight) {
        case 400:
            return "Regular";
        case 500:
            return "Medium";
        case 600:
            return "Semibold";
        case 700:
            return "Bold";
        case 800:
            return "Heavy";
        case 900:
            return "Black";
        default:
            return QString::number(weight);
    }
}

std::vector<TemplateManifest::ColorVar> TweakPanel::shownColours(const TemplateManifest& manifest) {
    std::vector<TemplateManifest::ColorVar> out;
    // The count is taken over the whole manifest before anything is filtered. Five colours that
    // are all "other" therefore get five swatches, while six that are all "other" get none; seven
    // with two "other" leave exactly five.
    const bool crowded = manifest.colors.size() >= 6;
    for (const auto& colour : manifest.colors) {
        if (crowded && colour.role == "other") continue;
        if (out.size() == 5) break;
        out.push_back(colour);
    }
    return out;
}

QColor TweakPanel::swatchColour(const std::string& value) {
    // Text that does not parse becomes black before the blend, so a swatch has a face for whatever
    // the template holds.
    const RGB face = RGB::css(value).value_or(RGB::black).over(RGB::white);
    // The clamp keeps each channel within the 0 to 255 that QColor accepts, even if a parsed
    // colour lies outside 0 to 1. A channel of 0.5 gives 127.5, which rounds to 128.
    auto channel = [](double c) { return int(std::lround(std::clamp(c, 0.0, 1.0) * 255)); };
    return QColor(channel(face.r), channel(face.g), channel(face.b));
}

QString TweakPanel::swatchTip(const TemplateManifest::ColorVar& colour) {
    // A tooltip guesses whether its text is markup; escaped text inside an
    // explicit rich-text wrapper always reads literally.
    return "<qt>" + (qs(colour.label) + ": " + qs(colour.value)).toHtmlEscaped() + "</qt>";
}

std::string TweakPanel::startHex(const std::string& value) {
    const auto parsed = RGB::css(value);
    return parsed ? parsed->hex() : std::string("#000000");
}

QString TweakPanel::fontLabel(const stillbrook::TemplateTweak& tweak) {
    // Unset fields show the panel's defaults without being written to the template: with neither
    // set the label reads "Inter Tight · Heavy".
    return qs(tweak.font.value_or(defaultFont)) + " · " + weightName(tweak.weight.value_or(defaultWeight));
}

QString TweakPanel::fontItemTitle(const stillbrook::TemplateFonts::Choice& choice) {
    return qs(choice.name) + (choice.bundled ? "  (built in)" : "");
}

QString TweakPanel::captionReadout(double value) {
    return whole(value) + " pt";
}
QString TweakPanel::captionNote(double value) {
    return "Caption " + whole(value) + " pt";
}

QString TweakPanel::tiltReadout(double value) {
    // Whatever rounds to zero, -0 included, reads as 0, never as "−0".
    QString text = QString::asprintf("%+.0f", std::round(value) + 0.0) + QChar(0x00B0);
    // The sign is forced by the format, so 5 reads "+5°", and -5 gets the true minus sign in place
    // of the hyphen.
    text.replace('-', QChar(0x2212));
    // Zero comes out of the format as "+0" and loses its sign here. Other values are untouched,
    // since "+10" does not contain "+0".
    text.replace("+0", "0");
    return text;
}

QString TweakPanel::tiltNote(double value) {
    return "Tilt " + whole(value) + QChar(0x00B0);
}
QString TweakPanel::phoneReadout(double value) {
    return percent(value) + "%";
}
QString TweakPanel::phoneNote(double value) {
    return "Phone at " + percent(value) + "%";
}

namespace {

using stillbrook::TemplateTweak;

const QString explanation =
    "Colours, font, caption size and position, phone tilt and position appear here once your AI has made the "
    "first version. They change the template directly; no AI is asked.";

// A colour of the template: a rounded square of the colour, outlined.
class SwatchButton : public PressButton {
public:
    SwatchButton(QColor face, QWidget* parent) : PressButton(parent), face_(face) { setFixedSize(30, 30); }

protected:
    void paintLabel(QPainter& p) override {
        paintCard(p, QRectF(rect()), 7, face_, Vedor::hairlineStrong.now());
    }

private:
    QColor face_;
};

// "Show template code" or "Hide template code" in an outlined capsule.
class CodeButton : public PressButton {
public:
    explicit CodeButton(QWidget* parent) : PressButton(parent) {
        setFixedHeight(30);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override { return {204, 30}; }

protected:
    void paintLabel(QPainter& p) override {
        // Half a pixel in on each side, so that the one-pixel outline falls wholly inside the
        // button and is not cut at its edge.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath capsule;
        capsule.addRoundedRect(box, box.height() / 2, box.height() / 2);
        p.strokePath(capsule, QPen(Vedor::hairlineStrong.now(), 1));
        const QFont font = Fonts::system(12, QFont::DemiBold);
        const double textWidth = QFontMetricsF(font).horizontalAdvance(text());
        // Icon (10), gap (6) and text are centred as one group. In a button 204 wide with text 120
        // wide, the group is 136, the icon starts at 34 and the text at 50.
        const double left = (width() - (10 + 6 + textWidth)) / 2;
        Icons::paint(p, "chevron.left.forwardslash.chevron.right",
                     QRectF(left, (height() - 10) / 2.0, 10, 10), Vedor::ink.now());
        p.setFont(font);
        p.setPen(Vedor::ink.now());
        // The text starts after icon and gap, the same 16 as in the sum above; change them
        // together. The extra unit of width leaves room for rounding in the measured text.
        p.drawText(QRectF(left + 16, 0, textWidth + 1, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
    }
};

// A colour's label under its swatch: one line, shrinking to 75 % of 10
// points before it is cut with "…".
ThemedLabel* swatchCaption(const QString& text, QWidget* parent) {
    // The size falls in half-point steps, at most five of them, and stops at 7.5 even if the text
    // is still wider than 44; the label then elides.
    double size = 10;
    while (size > 7.5 && QFontMetricsF(Fonts::system(size)).horizontalAdvance(text) > 44) size -= 0.5;
    auto* label = themedLabel(text, size, QFont::Normal, Vedor::inkFaint, parent);
    label->setElided(true);
    label->setAlignment(Qt::AlignCenter);
    // A starting width only: fitCaptions() sets the final one once the whole row is known,
    // measuring with the font size chosen here.
    label->setFixedWidth(44);
    return label;
}

// The row of swatches has the panel's 236-point column less its margins.
constexpr int swatchRowRoom = 236 - 2 * 16;
// Used both by the row's layout and by the sum in fitCaptions(), which must agree or the captions
// would be fitted to the wrong room.
constexpr int swatchSpacing = 4;

// Each caption 44 wide or as wide as its label needs, the row's spare room
// shared out from the shortest need up: a label such as "Background" reads
// whole beside short ones, and only a row too full for every label cuts.
void fitCaptions(const std::vector<ThemedLabel*>& captions) {
    // With no captions, the unsigned size() - 1 further down would wrap around.
    if (captions.empty()) return;
    std::vector<std::pair<int, ThemedLabel*>> needs;
    for (ThemedLabel* caption : captions) {
        const double text = QFontMetricsF(caption->font()).horizontalAdvance(caption->text());
        // The text width is rounded up and given two units of slack, so a label measured at 57.3
        // asks for 60; short labels ask for the minimum of 44.
        needs.emplace_back(std::max(44, int(std::ceil(text)) + 2), caption);
    }
    // Shortest first is what makes the sharing work: what a short caption leaves over goes to the
    // longer ones after it. Equal needs keep their order in the row.
    std::stable_sort(needs.begin(), needs.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    // Four captions needing 44, 44, 44 and 70 have 204 - 12 = 192 to share. The first is offered
    // 48 and takes 44, the next two are offered 49 and 52 and take 44 each, and the last gets the
    // remaining 60 of its 70.
    int room = swatchRowRoom - swatchSpacing * int(captions.size() - 1);
    for (std::size_t i = 0; i < needs.size(); ++i) {
        const int share = std::max(44, room / int(needs.size() - i));
        const int width = std::min(needs[i].first, share);
        needs[i].second->setFixedWidth(width);
        room -= width;
    }
}
}  // namespace

// The state is kept by reference and must outlive the panel. The first refresh() builds the column
// because the initial face_, "unbuilt", is a text that face() does not produce.
TweakPanel::TweakPanel(TemplateWrenlowState& state, QWidget* parent) : QWidget(parent), state_(state) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* glass = new GlassPanel(14, true, std::nullopt, this);
    outer->addWidget(glass);
    auto* inside = new QVBoxLayout(glass);
    inside->setContentsMargins(0, 0, 0, 0);
    auto* scroll = clearScrollArea(glass);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    inside->addWidget(scroll);
    content_ = new QWidget(scroll);
    column_ = new QVBoxLayout(content_);
    column_->setContentsMargins(16, 16, 16, 16);
    column_->setSpacing(16);
    setScrolled(scroll, content_);
    scroll->setWidgetResizable(true);
    connect(&state_, &TemplateWrenlowState::changed, this, [this] { refresh(); });
    refresh();
}

// Rows are found by their visible title, so titles must be unique within the panel, and a renamed
// one must be renamed for its callers too.
TweakSlider* TweakPanel::slider(const QString& title) const {
    for (const auto& row : sliders_)
        if (row.title == title) return row.slider;
    return nullptr;
}

QString TweakPanel::readout(const QString& title) const {
    for (const auto& row : sliders_)
        if (row.title == title) return row.readout->text();
    return {};
}

// One letter for each optional control, then the shown colours: caption position and phone
// position set, tilt unset and one colour give something like "c-p|accent=Accent=#FF0000". Slider
// values, font, device and the code switch are left out on purpose of the comparison, so changing
// them does not rebuild. A new control whose presence depends on the template needs its own mark
// here.
std::string TweakPanel::face() const {
    const auto& tpl = state_.shown().template_;
    if (!tpl || !tpl->version()) return "none";
    const TemplateTweak tweak = tpl->tweak();
    std::string out =
        std::string(tweak.captionAt ? "c" : "-") + (tweak.tilt ? "t" : "-") + (tweak.phoneX ? "p" : "-");
    for (const auto& colour : shownColours(tpl->version()->manifest))
        out += "|" + colour.name + "=" + colour.label + "=" + colour.value;
    return out;
}

// updateValues() must also follow a rebuild, because the font menu's label and the code button's
// text are set only there.
void TweakPanel::refresh() {
    const std::string now = face();
    if (now != face_) {
        face_ = now;
        rebuild();
    }
    updateValues();
}

void TweakPanel::rebuild() {
    // A slider's first move sets a value the template did not have, and the
    // panel is built anew: the keys go on to the same slider's new self.
    QString keysOn;
    for (const auto& row : sliders_)
        if (row.slider->hasFocus()) keysOn = row.title;
    // Deleted later: a control may be handling the very event that led here.
    clearLayout(column_);
    // The old widgets may still exist until the event loop deletes them. Emptying the lists and
    // pointers now keeps slider(), readout() and updateValues() from reaching them, also when the
    // column ends early below for want of a version.
    swatches_.clear();
    sliders_.clear();
    fontSelect_ = nullptr;
    fontMenu_ = nullptr;
    captionAt_ = device_ = nullptr;
    codeButton_ = nullptr;
    unavailable_ = 0;

    column_->addWidget(new SectionLabel("Tweak · no AI needed", content_));
    const auto& tpl = state_.shown().template_;
    if (!tpl || !tpl->version()) {
        auto* text = themedLabel(explanation, 12, QFont::Normal, Vedor::inkFaint, content_);
        text->setMaxLines(0);
        text->setWordWrap(true);
        column_->addWidget(text);
        column_->addStretch(1);
        return;
    }
    const TemplateTweak tweak = tpl->tweak();
    column_->addWidget(colours(tpl->version()->manifest));

    fontSelect_ = new ToolbarSelect({}, content_);
    fontSelect_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    fontMenu_ = new QMenu(fontSelect_);
    for (const auto& choice : stillbrook::TemplateFonts::choices()) {
        const std::string name = choice.name;
        // The name is copied into the handler, because the action outlives this loop and runs when
        // the item is chosen. The edit touches the font alone and leaves the weight as it was.
        fontMenu_->addAction(fontItemTitle(choice), this, [this, name] {
            state_.tweak("Font " + name,
                         [name](stillbrook::TemplateManifest&, TemplateTweak& t) { t.font = name; });
        });
    }
    fontMenu_->addSeparator();
    for (std::int64_t weight : menuWeights()) {
        fontMenu_->addAction(weightName(weight), this, [this, weight] {
            state_.tweak("Weight " + weightName(weight).toStdString(),
                         [weight](stillbrook::TemplateManifest&, TemplateTweak& t) { t.weight = weight; });
        });
    }
    fontSelect_->setMenu(fontMenu_);
    column_->addWidget(field("Font", fontSelect_));

    addSlider("Caption size", tweak, &TemplateTweak::captionSize, defaultCaptionSize, 24, 60, 1,
              &TweakPanel::captionReadout, &TweakPanel::captionNote);

    // Caption position, tilt and phone position get a control only if the template already sets
    // the field; otherwise a fixed text takes its place. Caption size, font and device are offered
    // regardless, with defaults for unset fields.
    if (tweak.captionAt) {
        captionAt_ = new Segments({{"top", "Top"}, {"bottom", "Bottom"}}, qs(*tweak.captionAt), content_);
        connect(captionAt_, &Segments::picked, this, [this](const QString& value) {
            const std::string at = value.toStdString();
            state_.tweak("Caption at the " + at,
                         [at](stillbrook::TemplateManifest&, TemplateTweak& t) { t.captionAt = at; });
        });
        column_->addWidget(field("Caption", captionAt_));
    } else {
        column_->addWidget(field("Caption", unavailable()));
    }

    if (tweak.tilt) {
        addSlider("Phone tilt", tweak, &TemplateTweak::tilt, 0, -15, 15, 1, &TweakPanel::tiltReadout,
                  &TweakPanel::tiltNote);
    } else {
        column_->addWidget(field("Phone tilt", unavailable()));
    }
    if (tweak.phoneX) {
        // The value is a fraction from 0.2 to 0.8 in steps of 0.01, shown as a percentage: 0.5
        // reads "50%".
        addSlider("Phone position", tweak, &TemplateTweak::phoneX, 0.5, 0.2, 0.8, 0.01,
                  &TweakPanel::phoneReadout, &TweakPanel::phoneNote);
    } else {
        column_->addWidget(field("Phone position", unavailable()));
    }

    // An unset device and "phone" draw alike: the template's own frame.
    device_ = new Segments({{"phone", "Flat phone"}, {"none", "None"}},
                           qs(tweak.device.value_or(defaultDevice)), content_);
    connect(device_, &Segments::picked, this, [this](const QString& value) {
        const std::string device = value.toStdString();
        state_.tweak(device == "none" ? "No device frame" : "Flat phone frame",
                     [device](stillbrook::TemplateManifest&, TemplateTweak& t) { t.device = device; });
    });
    column_->addWidget(field("Device", device_));

    auto* code = new CodeButton(content_);
    // The handler only flips the state's switch; the button's text follows when the announced
    // change reaches updateValues().
    connect(code, &QAbstractButton::clicked, this, [this] { state_.setShowCode(!state_.shown().showCode); });
    codeButton_ = code;
    column_->addSpacing(4);
    column_->addWidget(code);
    column_->addStretch(1);
    // Done last, when the new sliders are registered. The title is the link between old and new,
    // and if that slider no longer exists the focus is simply not restored.
    if (TweakSlider* again = keysOn.isEmpty() ? nullptr : slider(keysOn))
        again->setFocus(Qt::OtherFocusReason);
}

void TweakPanel::updateValues() {
    const auto& tpl = state_.shown().template_;
    if (!tpl || !tpl->version()) return;
    const TemplateTweak tweak = tpl->tweak();
    if (fontSelect_) {
        fontSelect_->setText(fontLabel(tweak));
        fontSelect_->update();
    }
    for (auto& row : sliders_) {
        // The row holds a pointer to its tweak field, so this one loop serves every slider. An
        // unset field shows the row's default without storing it.
        const double value = (tweak.*row.member).value_or(row.unset);
        row.slider->setValue(value);
        row.readout->setText(row.label(value));
    }
    // Both are tested because the field is dereferenced: the control and the value exist together
    // only while the built face matches the template.
    if (captionAt_ && tweak.captionAt) captionAt_->setSelection(qs(*tweak.captionAt));
    if (device_) device_->setSelection(qs(tweak.device.value_or(defaultDevice)));
    if (codeButton_) {
        codeButton_->setText(state_.shown().showCode ? "Hide template code" : "Show template code");
        codeButton_->update();
    }
}

// Takes over the given control by moving it under the new group, so the two are deleted together.
// The caller still has to add the returned group to the column.
QWidget* TweakPanel::field(const QString& title, QWidget* content) {
    auto* group = new QWidget(content_);
    auto* column = new QVBoxLayout(group);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(themedLabel(title, 12, QFont::Normal, Vedor::inkSoft, group));
    content->setParent(group);
    column->addWidget(content);
    return group;
}

// Unlike field(), this adds its group to the column itself and records the row, so the order of
// calls is the order on screen. The same label function serves the first text, later updates and
// the spoken value, which keeps them alike.
void TweakPanel::addSlider(const QString& title, const TemplateTweak& tweak, TweakField member, double unset,
                           double lower, double upper, double step, QString (*label)(double),
                           QString (*note)(double)) {
    const double value = (tweak.*member).value_or(unset);
    auto* group = new QWidget(content_);
    auto* column = new QVBoxLayout(group);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* row = new QHBoxLayout();
    row->setSpacing(6);
    row->addWidget(themedLabel(title, 12, QFont::Normal, Vedor::inkSoft, group));
    row->addStretch(1);
    auto* readout = themedLabel(label(value), 12, QFont::DemiBold, Vedor::ink, group);
    readout->setFont(Fonts::system(12, QFont::DemiBold, Fonts::Design::rounded));
    row->addWidget(readout);
    column->addLayout(row);
    auto* slider = new TweakSlider(
        value, lower, upper, step,
        [this, note, member](double v) {
            // The new value is not written to the readout here; it arrives through the state's
            // change and updateValues(). The field pointer and the value are copied into the edit,
            // which needs nothing from this panel.
            state_.tweak(note(v).toStdString(),
                         [member, v](stillbrook::TemplateManifest&, TemplateTweak& t) { t.*member = v; });
        },
        group);
    // The visible title is a separate label, so the slider needs the name itself for screen
    // readers.
    slider->setAccessibleName(title);
    slider->setSpoken(label);
    column->addWidget(slider);
    sliders_.push_back({title, slider, readout, label, member, unset});
    column_->addWidget(group);
}

QWidget* TweakPanel::colours(const stillbrook::TemplateManifest& manifest) {
    auto* row = new QWidget(content_);
    auto* items = new QHBoxLayout(row);
    items->setContentsMargins(0, 0, 0, 0);
    items->setSpacing(swatchSpacing);
    items->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    std::vector<ThemedLabel*> captions;
    for (const auto& colour : shownColours(manifest)) {
        auto* item = new QWidget(row);
        auto* column = new QVBoxLayout(item);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(4);
        auto* swatch = new SwatchButton(swatchColour(colour.value), item);
        swatch->setToolTip(swatchTip(colour));
        swatch->setAccessibleName(qs(colour.label));
        // The colour is captured by value, since the manifest it came from may have been replaced
        // by the time of the click.
        connect(swatch, &QAbstractButton::clicked, this, [this, colour] { openColourPanel(colour); });
        swatches_.push_back(swatch);
        column->addWidget(swatch, 0, Qt::AlignHCenter);
        captions.push_back(swatchCaption(qs(colour.label), item));
        column->addWidget(captions.back(), 0, Qt::AlignHCenter);
        items->addWidget(item, 0, Qt::AlignTop);
    }
    // Only now are all captions known, and each width depends on the others.
    fitCaptions(captions);
    return field("Colours", row);
}

ThemedLabel* TweakPanel::unavailable() {
    // Counts the texts of the present build, as rebuild() starts it at 0; a template that sets
    // none of the three optional fields ends at 3.
    ++unavailable_;
    auto* text = themedLabel("Set by this template", 11.5, QFont::Normal, Vedor::inkGhost, content_);
    text->setFixedHeight(26);
    return text;
}

void TweakPanel::openColourPanel(const stillbrook::TemplateManifest::ColorVar& colour) {
    // The shared colour panel can outlive this one. The guarded pointer turns null when this panel
    // is destroyed, so a later pick is ignored instead of using a dead object.
    QPointer<TweakPanel> self(this);
    const std::string name = colour.name;
    const std::string note = colour.label + " colour";
    // The panel stays open and bound to this swatch until another opens it;
    // each pick lands on whatever version is current then.
    ColorPanelTarget::shared().open(startHex(colour.value), [self, name, note](const std::string& hex) {
        if (!self) return;
        self->state_.tweak(note, [name, hex](stillbrook::TemplateManifest& manifest, TemplateTweak&) {
            // The colour is looked up by name in the manifest handed to the edit, because a
            // position or pointer from the opening might no longer fit. Only the first match
            // changes, and a manifest without that name keeps its colours.
            for (auto& c : manifest.colors) {
                if (c.name == name) {
                    c.value = hex;
                    break;
                }
            }
        });
    });
}

}  // namespace quillmere
