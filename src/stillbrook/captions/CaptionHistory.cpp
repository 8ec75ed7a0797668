/*
 * Keeps an on/off tracking setting for each app and records in the change log which captions of a
 * set went live in a locale. markLive turns the set into one line of text with summary, fetches
 * the newest earlier mark with lastMarked, and writes a row only when the day or the text differs.
 * It does not consult isTracking, so that choice rests with the caller.
 */
#include "stillbrook/captions/CaptionFit.h"
#include "stillbrook/facade/Wrenlow.h"
#include "stillbrook/facade/audits/AuditWork.h"
#include "stillbrook/facade/setup/SettingsWork.h"
#include "stillbrook/model/TextTools.h"
#include "stillbrook/scoring/Tactics.h"
#include "stillbrook/templates/ComposerEngine.h"

namespace stillbrook::CaptionHistory {

namespace {

std::string trackingKey(std::int64_t app) {
    return "captions.track." + std::to_string(app);
}

}  // namespace

bool isTracking(Wrenlow& core, std::int64_t app) {
    // A missing key is unequal to "off" too, so an app without a stored setting counts as tracked.
    return core.setup().kv(trackingKey(app)) != std::optional<std::string>("off");
}

void setTracking(Wrenlow& core, std::int64_t app, bool on) {
    core.setup().setKV(trackingKey(app), on ? std::nullopt : std::optional<std::string>("off"));
}

std::string summary(const ShotSet& set, const std::string& locale) {
    std::string out;
    for (std::size_t i = 0; i < set.shots.size(); ++i) {
        auto text = set.shots[i].texts.find(locale);
        if (text == set.shots[i].texts.end()) continue;
        std::string caption = TextTools::trimSpaces(ComposerEngine::plainText(text->second.caption));
        if (caption.empty()) continue;
        if (!out.empty()) out += " | ";
        // The number is the shot's place, not a running count, so reordering shots changes the
        // summary even when no wording changed.
        out += std::to_string(i + 1) + ". " + caption;
    }
    return out;
}

std::int64_t markLive(Wrenlow& core, std::int64_t app, const ShotSet& set, const std::string& locale,
                      const std::optional<std::string>& previous, const std::string& date) {
    // The same text is compared and stored, so a change to summary's format makes earlier marks
    // look different.
    std::string now = summary(set, locale);
    // Marking the same captions twice on one day would count one change twice
    // when the change is judged.
    if (auto last = lastMarked(core, app, locale); last && last->date == date && last->new_ == now)
        return last->id;
    // Only the newest mark was compared: captions A, then B, then A again on one day give three
    // rows.
    return core.audits().logChange(app, date, "ios", locale, std::string(field), previous, now, "app");
}

std::optional<ChangeEntry> lastMarked(Wrenlow& core, std::int64_t app, const std::string& locale) {
    std::vector<ChangeEntry> log;
    try {
        log = core.audits().changes(app);
    } catch (...) {
        // A change log that cannot be read has no last mark: the captions count as unmarked.
        return std::nullopt;
    }
    // Walking from the back takes the log to be ordered oldest first.
    for (auto entry = log.rbegin(); entry != log.rend(); ++entry) {
        if (entry->field == field && entry->locale == locale) return *entry;
    }
    return std::nullopt;
}

}  // namespace stillbrook::CaptionHistory
