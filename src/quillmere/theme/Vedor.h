#pragma once
// The palette and motion every screen draws with. Each named colour carries a
// value for a dark window and one for a light window; which one a drawing
// gets follows the appearance of the application's palette at that moment,
// so a change of the system appearance recolours the next paint.
#include <QColor>
#include <QPalette>
#include <cstdint>
#include <optional>

#include "stillbrook/model/Enums.h"

namespace quillmere {

// A colour that depends on the appearance: 0xRRGGBB and opacity per look.
struct DynColor {
    std::uint32_t dark;
    std::uint32_t light;
    double darkAlpha = 1;
    double lightAlpha = 1;

    QColor resolved(bool darkLook) const;
    // Resolved for the current appearance.
    QColor now() const;
    // Resolved for the current appearance, its opacity multiplied by `alpha`.
    QColor alpha(double alpha) const;
    operator QColor() const { return now(); }
};

// A spring: the motion of a unit mass whose undamped period is `response`
// seconds, with the given damping fraction.
struct Spring {
    double response;
    double damping;
    double blend = 0;

    // Stiffness (2π / response)² and damping coefficient 4π·damping / response.
    double stiffness() const;
    double dampingCoefficient() const;
    // Position at time t (seconds) of a move from 0 to 1 starting at rest.
    double value(double t) const;
    // When the motion stays within 0.1 % of its target.
    double settleSeconds() const;
};

namespace Vedor {

// True when the application's appearance is dark.
bool darkAppearance();
// Tests and snapshots fix the look; nullopt follows the appearance again.
void setAppearanceOverride(std::optional<bool> dark);
// The desktop's own colour scheme, when it states one: it decides the look
// before the application palette does.
void setDesktopScheme(std::optional<bool> dark);
// A palette for the standard widgets in the current look.
QPalette palette();

inline constexpr DynColor abyss{0x060A13, 0xEEF2F8};
inline constexpr DynColor deep{0x0A1120, 0xF5F7FB};
inline constexpr DynColor glass{0x0F1729, 0xFFFFFF};
inline constexpr DynColor glassRaised{0x141E34, 0xFFFFFF};
inline constexpr DynColor glassHigh{0x1A2640, 0xF7F9FC};
inline constexpr DynColor hairline{0xFFFFFF, 0x0B1324, 0.08, 0.09};
inline constexpr DynColor hairlineStrong{0xFFFFFF, 0x0B1324, 0.15, 0.16};
inline constexpr DynColor ink{0xE9EEF7, 0x0C1426};
inline constexpr DynColor inkSoft{0xE9EEF7, 0x0C1426, 0.72, 0.76};
inline constexpr DynColor inkFaint{0xE9EEF7, 0x0C1426, 0.56, 0.62};
inline constexpr DynColor inkGhost{0xE9EEF7, 0x0C1426, 0.30, 0.32};
inline constexpr DynColor ping{0xFF7A1A, 0xC2410C};
inline constexpr DynColor push{0x5BE59B, 0x0F7A48};
inline constexpr DynColor amber{0xF5D547, 0x806500};
inline constexpr DynColor coral{0xFF5C7A, 0xC0264A};
inline constexpr DynColor swap{0xA593FF, 0x6A52E0};
inline constexpr DynColor dead{0x7F8BA3, 0x667085};
inline constexpr DynColor shade{0x02050C, 0x1B2A4A, 0.35, 0.10};
inline constexpr DynColor onPing{0x1A0A00, 0xFFFFFF};

// The rank medals, the same in both looks.
inline constexpr DynColor gold{0xF5C451, 0xF5C451};
inline constexpr DynColor silver{0xC9D3E3, 0xC9D3E3};
inline constexpr DynColor bronze{0xD9925B, 0xD9925B};
// A rank written in its medal's colour: the medal itself on the dark look; on
// the light one a deeper shade of it, which reads at better than 4.5:1 on the
// light panels where the medal itself would not.
inline constexpr DynColor goldText{0xF5C451, 0x866300};
inline constexpr DynColor silverText{0xC9D3E3, 0x5A6478};
inline constexpr DynColor bronzeText{0xD9925B, 0x9A531F};

// The rank-history chart's own series colours.
inline constexpr DynColor seriesBlue{0x6EC1FF, 0x1F6FB8};
inline constexpr DynColor seriesPink{0xF58FD0, 0xB02A84};
inline constexpr DynColor seriesLime{0xC9E26B, 0x5A7A00};

inline constexpr Spring springSnap{0.32, 0.82};
inline constexpr Spring springMorph{0.62, 0.74};
inline constexpr Spring springPanel{0.42, 0.86};
// The press feedback of buttons.
inline constexpr Spring springPress{0.18, 0.7};

DynColor verdict(std::optional<stillbrook::Verdict> verdict);
std::optional<DynColor> medal(std::optional<int> rank);
// The colour to write the rank itself in, for ranks 1 to 3.
std::optional<DynColor> medalText(std::optional<int> rank);

}  // namespace Vedor

}  // namespace quillmere
