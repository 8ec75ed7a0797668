#include "quillmere/services/Updater.h"

#include <QMetaObject>
#include <ostream>

#include "quillmere/theme/Text.h"
#include "stillbrook/log/Log.h"
#include "stillbrook/model/Version.h"

namespace quillmere {

Updater& Updater::shared() {
    static Updater* driver = new Updater;  // lives until the process ends
    return *driver;
}

bool Updater::configured() {
    return false;
}

std::optional<std::string> Updater::feedURL() {
    // No feed entry in a build without an update component.
    return std::nullopt;
}

QString Updater::notReadyReason() {
    return QStringLiteral(
        "This copy was not built with an update feed (a development build), so it cannot update "
        "itself.");
}

void Updater::start() {
    if (started() || !configured()) return;
}

void Updater::checkNow() {
    // Nothing to start until the driver has started.
}

QString Updater::statusLine() const {
    if (lastFound_) return QStringLiteral("Version %1 is available.").arg(*lastFound_);
    return QStringLiteral("Not checked yet.");
}

QString Updater::versionLine() {
    QString line = QStringLiteral("Version %1 (build %2)")
                       .arg(QString::fromUtf8(stillbrook::AppVersion::short_.data(),
                                              static_cast<qsizetype>(stillbrook::AppVersion::short_.size())))
                       .arg(static_cast<long long>(stillbrook::AppVersion::build));
    if (auto feed = feedURL()) line += QString::fromUtf8(" · ") + qs(*feed);
    return line;
}

void Updater::noteFound(const std::string& displayVersion, const std::string& version) {
    const std::string text = displayVersion + " (" + version + ")";
    stillbrook::Log::info("updates: found " + text);
    // Published after the component's callback has returned.
    QMetaObject::invokeMethod(
        this,
        [this, found = qs(text)] {
            lastFound_ = found;
            Q_EMIT changed();
        },
        Qt::QueuedConnection);
}

void Updater::forget() {
    if (!lastFound_ && !canCheck_) return;
    lastFound_.reset();
    canCheck_ = false;
    Q_EMIT changed();
}

int UpdateProbe::run(bool install, std::ostream& err) {
    // Without an update component there is no feed to ask and nothing to
    // install: the probe can only say so, in words for the person who ran it
    // rather than the names of the entries a build with updates carries.
    (void)install;
    err << "update-probe: this build has no update feed, so it cannot check for updates or install them"
        << std::endl;
    return 2;
}

}  // namespace quillmere
