/*
 * Shows an AlertNote as a desktop notification and encodes what a click should open in a small
 * target string. openTarget() writes that string and parseTarget() reads it back, so the two must
 * change together. Both sinks end in postWith(), which sends the note through a poster and logs
 * the outcome.
 */
#include "stillbrook/alerts/DesktopAlerts.h"

#include <charconv>

#include "stillbrook/log/Log.h"
#include "stillbrook/model/UnicodeText.h"
#include "stillbrook/platform/Notifier.h"

namespace stillbrook {

namespace {

constexpr std::string_view databaseMark = "?db=";

// True only when the note was really posted; a dropped note and a failed one both give false and
// differ only in log level.
bool postWith(const DesktopAlerts::Poster& poster, const AlertNote& note, const std::string& database) {
    platform::DesktopNotification n{note.title, note.body,
                                    DesktopAlerts::openTarget(note.appId, note.store, database)};
    auto outcome = poster(n);
    using Status = platform::NotifyOutcome::Status;
    const std::string app = std::to_string(note.appId);
    if (outcome.status == Status::posted) {
        Log::info("alert posted for app " + app + ": " + std::to_string(note.count) + " change(s)");
    } else if (outcome.status == Status::noSessionBus || outcome.noService) {
        // Nothing on this desktop shows notifications: the note is dropped,
        // as the Board's strip still lists every change.
        Log::info("alert for app " + app + " not shown: no notification service answers for Tessarine");
    } else {
        Log::warn("alert not posted: " + outcome.detail);
    }
    return outcome.status == Status::posted;
}

}  // namespace

std::string DesktopAlerts::openTarget(std::int64_t appId, const std::string& store,
                                      const std::string& database) {
    // App 42 on Play with the database /tmp/a.db becomes "app:42/play?db=/tmp/a.db". Any store
    // other than "play" adds nothing.
    std::string target = "app:" + std::to_string(appId);
    if (store == "play") target += "/play";
    // A path that is not UTF-8 cannot travel in a notification: the click
    // then opens the app in the window that takes it.
    if (!database.empty() && TextTools::utf8(TextTools::unicode(database)) == database)
        target += std::string(databaseMark) + database;
    return target;
}

std::optional<DesktopAlerts::Target> DesktopAlerts::parseTarget(std::string_view target) {
    constexpr std::string_view prefix = "app:";
    if (target.size() <= prefix.size() || target.substr(0, prefix.size()) != prefix) return std::nullopt;
    target.remove_prefix(prefix.size());
    Target out;
    // The app part holds no "?", so the first one starts the database.
    if (const auto mark = target.find('?'); mark != std::string_view::npos) {
        std::string_view database = target.substr(mark);
        // A mark with no path after it is refused, which openTarget() never writes. Further
        // question marks belong to the path and are kept.
        if (database.size() <= databaseMark.size() || database.substr(0, databaseMark.size()) != databaseMark)
            return std::nullopt;
        out.database = std::string(database.substr(databaseMark.size()));
        target = target.substr(0, mark);
    }
    constexpr std::string_view play = "/play";
    // The strict comparison leaves a bare "/play" in place, and the number parser then refuses it.
    if (target.size() > play.size() && target.substr(target.size() - play.size()) == play) {
        out.store = "play";
        target.remove_suffix(play.size());
    }
    const char* first = target.data();
    const char* last = target.data() + target.size();
    auto [end, error] = std::from_chars(first, last, out.appId);
    // Parsing must use up all the text, so "42x" fails, as do an empty number, one too large for
    // the id, and zero or a negative.
    if (error != std::errc() || end != last || out.appId <= 0) return std::nullopt;
    return out;
}

bool DesktopAlerts::post(const AlertNote& note) {
    return postWith(platform::notify, note, {});
}

RankAlerts::Sink DesktopAlerts::sink() {
    return [](const AlertNote& note) { return post(note); };
}

RankAlerts::Sink DesktopAlerts::sink(Poster poster, std::string database) {
    // The sink owns its poster and path, so it can outlive the caller's arguments.
    return [poster = std::move(poster), database = std::move(database)](const AlertNote& note) {
        return postWith(poster, note, database);
    };
}

}  // namespace stillbrook
