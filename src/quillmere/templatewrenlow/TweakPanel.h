#pragma once
// The tweak panel: the editor's right-hand column, which changes the
// template the AI wrote without asking the AI again (colours, caption font,
// weight, size and position, phone tilt and position, device frame) and
// shows or hides the template code. Every change is one call of the editor
// state's tweak() with a short note; the panel keeps no state of its own.
#include <QString>
#include <QWidget>
#include <cstdint>
#include <optional>
#include <vector>

#include "quillmere/composer/ComposerCore.h"
#include "stillbrook/templates/TemplateFonts.h"
#include "stillbrook/templates/TemplateTweak.h"

namespace quillmere {

class TweakPanel : public QWidget {
public:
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
    static std::vector<stillbrook::TemplateManifest::ColorVar> shownColours(const stillbrook::TemplateManifest& manifest);
    // The swatch face: the colour made opaque over white, black when the
    // value is no colour.
    static QColor swatchColour(const std::string& value);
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
};

}  // namespace quillmere
