#pragma once
// Follows the desktop's colour scheme and its wish for less motion while the
// window runs: the settings portal (org.freedesktop.portal.Settings) on the
// session bus is read at start and heard on every change, so switching the
// desktop to dark recolours the open window at once. Without a portal the
// look follows the application palette and motion stays on.
#include <QObject>
#include <cstdint>
#include <memory>
#include <optional>

namespace quillmere {

class SessionBus;

class DesktopLook : public QObject {
    Q_OBJECT

public:
    // Listens on `bus` (the window's own connection) when given, else on a
    // connection of its own.
    explicit DesktopLook(SessionBus* bus = nullptr, QObject* parent = nullptr);
    ~DesktopLook() override;

    // The portal's "color-scheme": 1 prefers dark, 2 prefers light, 0 (or
    // anything else) states nothing. GUI thread.
    static void applyScheme(std::uint32_t scheme);
    // GNOME's "enable-animations": false asks for reduced motion.
    static void applyAnimations(bool enabled);

Q_SIGNALS:
    // The look or the motion setting changed (after it was applied).
    void changed();

private:
    std::unique_ptr<SessionBus> own_;
    SessionBus* bus_ = nullptr;
    unsigned subscription_ = 0;
};

}  // namespace quillmere
