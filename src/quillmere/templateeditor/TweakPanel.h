#pragma once
// The tweak panel: the editor's right-hand column, which changes the
// template the AI wrote without asking the AI again (colours, caption font,
// weight, size and position, phone tilt and position, device frame) and
// shows or hides the template code. Every change is one call of the editor
// state's tweak() with a short note; the panel keeps no state of its own.
#include <QPointer>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "quillmere/composer/ComposerCore.h"
#include "stillbrook/templates/TemplateFonts.h"
#include "stillbrook/templates/TemplateTweak.h"

class QAbstractButton;
class QMenu;
class QVBoxLayout;

namespace quillmere {

class Segments;
class ThemedLabel;
class ToolbarSelect;
class TemplateWrenlowState;
class TweakSlider;

class TweakPanel : public QWidget {
public:
    TweakPanel(TemplateWrenlowState& state, QWidget* parent = nullptr);

    // The controls as shown (none where the face has no such control).
    const std::vector<QAbstractButton*>& swatches() const { return swatches_; }
    ToolbarSelect* fontSelect() const { return fontSelect_; }
    QMenu* fontMenu() const { return fontMenu_; }
    TweakSlider* slider(const QString& title) const;
    // The readout beside a slider.
    QString readout(const QString& title) const;
    Segments* captionSegments() const { return captionAt_; }
    Segments* deviceSegments() const { return device_; }
    QAbstractButton* codeButton() const { return codeButton_; }
    // How many "Set by this template" texts show.
    int unavailableCount() const { return unavailable_; }

    // What an unset tweak field shows.
    static constexpr std::int64_t defaultWeight = 800;
    static constexpr double defaultCaptionSize = 38;
    static constexpr const char* defaultFont = "Inter Tight";
    static constexpr const char* defaultDevice = "phone";
    // The weights the font menu offers.
    static const std::vector<std::int64_t>& menuWeights();

    // "Regular" ... "Black" for 400 ... 900; any other weight as its number.
    static QString weightName(std::int64_t weight);
    // The colours that get a swatch: all of up to five; from six on, those
    // whose role is not "other"; the first five of what remains.
    static std::vector<stillbrook::TemplateManifest::ColorVar> shownColours(
        const stillbrook::TemplateManifest& manifest);
    // The swatch face: the colour made opaque over white, black when the
    // value is no colour.
    static QColor swatchColour(const std::string& value);
    // The swatch's tooltip: "<label>: <value>", shown as written even when
    // the template's text looks like markup.
    static QString swatchTip(const stillbrook::TemplateManifest::ColorVar& colour);
    // The colour panel's first colour: "#RRGGBB", "#000000" for no colour.
    static std::string startHex(const std::string& value);
    // The font menu's label and the title of a font item.
    static QString fontLabel(const stillbrook::TemplateTweak& tweak);
    static QString fontItemTitle(const stillbrook::TemplateFonts::Choice& choice);

    // Readouts beside the sliders and the notes of their changes.
    static QString captionReadout(double value);
    static QString captionNote(double value);
    static QString tiltReadout(double value);
    static QString tiltNote(double value);
    static QString phoneReadout(double value);
    static QString phoneNote(double value);

private:
    using TweakField = std::optional<double> stillbrook::TemplateTweak::*;
    struct SliderRow {
        QString title;
        TweakSlider* slider;
        ThemedLabel* readout;
        QString (*label)(double);
        TweakField member;
        double unset;  // shown while the field is unset
    };
    // What decides which controls exist: rebuilt when it changes, values
    // updated in place otherwise, so a slider keeps its drag.
    std::string face() const;
    void refresh();
    void rebuild();
    void updateValues();
    QWidget* field(const QString& title, QWidget* content);
    void addSlider(const QString& title, const stillbrook::TemplateTweak& tweak, TweakField member,
                   double unset, double lower, double upper, double step, QString (*label)(double),
                   QString (*note)(double));
    QWidget* colours(const stillbrook::TemplateManifest& manifest);
    ThemedLabel* unavailable();
    void openColourPanel(const stillbrook::TemplateManifest::ColorVar& colour);

    TemplateWrenlowState& state_;
    QWidget* content_ = nullptr;
    QVBoxLayout* column_ = nullptr;
    std::string face_ = "unbuilt";
    std::vector<QAbstractButton*> swatches_;
    ToolbarSelect* fontSelect_ = nullptr;
    QMenu* fontMenu_ = nullptr;
    std::vector<SliderRow> sliders_;
    Segments* captionAt_ = nullptr;
    Segments* device_ = nullptr;
    QAbstractButton* codeButton_ = nullptr;
    int unavailable_ = 0;
};

}  // namespace quillmere
