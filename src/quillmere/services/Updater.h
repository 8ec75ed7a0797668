#pragma once
// The software-update driver of the window process: whether a check can start
// now and which update was found, read by the menus, the About window and the
// settings screen. This build carries no update component and no feed, so the
// driver never starts: no check can start, "Check for Updates…" stays disabled
// with notReadyReason() as its reason, and the headless probe says why and
// ends with status 2.
#include <QObject>
#include <QString>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

namespace quillmere {

class Updater : public QObject {
    Q_OBJECT

public:
    // The two entries of the program's information file that an update
    // component needs: where the signed feed is, and the key its downloads
    // are checked against.
    static constexpr std::string_view feedEntry = "UpdateFeedURL";
    static constexpr std::string_view publicKeyEntry = "UpdatePublicKey";

    // The one driver of the process, made on first use.
    static Updater& shared();

    // Whether the program runs from an installed package whose information
    // file names both entries. Always false in a build without an update
    // component.
    static bool configured();
    // The feed's address: none without a feed.
    static std::optional<std::string> feedURL();
    // Why no check can start while the driver has not started.
    static QString notReadyReason();

    // Starts the driver once when the program is configured; else nothing.
    void start();
    bool started() const { return false; }
    // Whether a check started by the user can start now.
    bool canCheck() const { return canCheck_; }
    // "<version> (<build>)" of the last valid update found in this process.
    const std::optional<QString>& lastFound() const { return lastFound_; }
    // Whether the driver checks on its own schedule; off until it has started.
    bool automaticChecks() const { return false; }
    // A check started by the user ("Check for Updates…", "Check now"):
    // nothing until the driver has started.
    void checkNow();
    // The status beside "Check now": the update found, or when it last checked.
    QString statusLine() const;
    // "Version 1.1.0 (build 10)", with " · " and the feed when there is one.
    static QString versionLine();

    // What the update component reports: a valid update was found.
    void noteFound(const std::string& displayVersion, const std::string& version);
    // Forgets what this process found, as at its start (tests run many
    // windows in one process).
    void forget();

Q_SIGNALS:
    // Any published value changed: menus and windows read it again.
    void changed();

private:
    Updater() = default;

    bool canCheck_ = false;
    std::optional<QString> lastFound_;
};

// The headless update check of --update-probe [--install].
namespace UpdateProbe {

// Says what it found (on standard error when there is nothing to check) and
// answers the exit status: 2 when the program is not configured for updates.
int run(bool install, std::ostream& err);

}  // namespace UpdateProbe
}  // namespace quillmere
