/*
 * Turns the two-look colours into concrete ones and evaluates the springs. A colour wanted for the
 * current look goes through DynColor::now, which asks Vedor::darkAppearance at that moment; two
 * atomic settings can overrule what the application palette says. The springs are closed formulas
 * without state, so a position can be asked for at any time in any order.
 */
#include "quillmere/theme/Vedor.h"

#include <QGuiApplication>
#include <QPalette>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <numbers>

namespace quillmere {

namespace {

// -1 follows the appearance, 0 light, 1 dark.
std::atomic<int> appearanceOverride{-1};
// Same coding as the override above, and consulted only while that one is -1.
std::atomic<int> desktopScheme{-1};

QColor fromHex(std::uint32_t rgb, double alpha) {
    QColor colour = QColor::fromRgb((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
    colour.setAlphaF(static_cast<float>(alpha));
    return colour;
}

}  // namespace

QColor DynColor::resolved(bool darkLook) const {
    return darkLook ? fromHex(dark, darkAlpha) : fromHex(light, lightAlpha);
}

QColor DynColor::now() const {
    return resolved(Vedor::darkAppearance());
}

// The factor scales the colour's own opacity instead of replacing it: inkSoft on the dark look at
// factor 0.5 gives 0.72 × 0.5 = 0.36.
QColor DynColor::alpha(double factor) const {
    QColor colour = now();
    // Factors come from animations too, which may overshoot.
    colour.setAlphaF(static_cast<float>(std::clamp(colour.alphaF() * factor, 0.0, 1.0)));
    return colour;
}

double Spring::stiffness() const {
    double w = 2 * std::numbers::pi / response;
    return w * w;
}

double Spring::dampingCoefficient() const {
    return 4 * std::numbers::pi * damping / response;
}

// Below a damping of 1 the curve overshoots and swings around 1. From 1 upwards the critically
// damped form is used, which also keeps wd, zero at exactly 1, out of the division.
double Spring::value(double t) const {
    if (t <= 0) return 0;
    double w0 = 2 * std::numbers::pi / response;
    double zeta = damping;
    if (zeta < 1) {
        double wd = w0 * std::sqrt(1 - zeta * zeta);
        double envelope = std::exp(-zeta * w0 * t);
        return 1 - envelope * (std::cos(wd * t) + (zeta * w0 / wd) * std::sin(wd * t));
    }
    double envelope = std::exp(-w0 * t);
    return 1 - envelope * (1 + w0 * t);
}

// For springSnap, ω0 is 2π / 0.32 ≈ 19.6, so the result is 6.91 / (0.82 × 19.6) ≈ 0.43 seconds.
double Spring::settleSeconds() const {
    // The envelope exp(-ζ·ω0·t) falls below 0.001 after ln(1000)/(ζ·ω0).
    double w0 = 2 * std::numbers::pi / response;
    double zeta = damping < 1 ? damping : 1;
    return std::log(1000.0) / (zeta * w0);
}

namespace Vedor {

// The first source with an opinion wins: the override, then the desktop scheme, then the
// application palette. Without an application object there is no palette to ask, and the look is
// dark.
bool darkAppearance() {
    int forced = appearanceOverride.load();
    if (forced >= 0) return forced == 1;
    int desktop = desktopScheme.load();
    if (desktop >= 0) return desktop == 1;
    if (!QGuiApplication::instance()) return true;
    // A dark window background means a dark look; every other look is light.
    return QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
}

void setAppearanceOverride(std::optional<bool> dark) {
    appearanceOverride.store(dark ? (*dark ? 1 : 0) : -1);
}

void setDesktopScheme(std::optional<bool> dark) {
    desktopScheme.store(dark ? (*dark ? 1 : 0) : -1);
}

// The colours are fixed when this is called, so a change of look needs a new palette. Window takes
// `deep`, whose lightness falls on the matching side of darkAppearance's threshold in both looks.
QPalette palette() {
    // The standard widgets (menus, dialogs, scroll bars) in the same look.
    QPalette shown;
    shown.setColor(QPalette::Window, deep.now());
    shown.setColor(QPalette::WindowText, ink.now());
    shown.setColor(QPalette::Base, glass.now());
    shown.setColor(QPalette::AlternateBase, glassRaised.now());
    shown.setColor(QPalette::Text, ink.now());
    shown.setColor(QPalette::PlaceholderText, inkGhost.now());
    shown.setColor(QPalette::Button, glassHigh.now());
    shown.setColor(QPalette::ButtonText, ink.now());
    shown.setColor(QPalette::ToolTipBase, glassHigh.now());
    shown.setColor(QPalette::ToolTipText, ink.now());
    shown.setColor(QPalette::Highlight, ping.now());
    shown.setColor(QPalette::HighlightedText, onPing.now());
    shown.setColor(QPalette::Link, ping.now());
    shown.setColor(QPalette::Mid, hairlineStrong.now());
    // Must follow the calls above: setColor without a group writes every group, the disabled one
    // included.
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        shown.setColor(QPalette::Disabled, role, inkGhost.now());
    return shown;
}

// Inside the switch, names such as `push` and `dead` are the palette's constants. No verdict, or a
// value outside the listed ones, gives the faint ink.
DynColor verdict(std::optional<stillbrook::Verdict> verdict) {
    if (!verdict) return inkFaint;
    switch (*verdict) {
        case stillbrook::Verdict::win:
            return ping;
        case stillbrook::Verdict::push:
            return push;
        case stillbrook::Verdict::maybe:
            return amber;
        case stillbrook::Verdict::hard:
            return coral;
        case stillbrook::Verdict::swap:
            return swap;
        case stillbrook::Verdict::dead:
            return dead;
    }
    return inkFaint;
}

// Ranks other than 1 to 3, zero and negatives included, have no medal, so callers must handle an
// empty result.
std::optional<DynColor> medal(std::optional<int> rank) {
    if (!rank) return std::nullopt;
    switch (*rank) {
        case 1:
            return gold;
        case 2:
            return silver;
        case 3:
            return bronze;
        default:
            return std::nullopt;
    }
}

std::optional<DynColor> medalText(std::optional<int> rank) {
    if (!rank) return std::nullopt;
    switch (*rank) {
        case 1:
            return goldText;
        case 2:
            return silverText;
        case 3:
            return bronzeText;
        default:
            return std::nullopt;
    }
}

}  // namespace Vedor

}  // namespace quillmere
