/*
 * Builds the whole preview of one search: it reads the order, places the rows, looks up the apps
 * in them and merges the facts. The source does the reading, PreviewPlacement picks the rows and
 * PreviewLookup merges. A failed read leaves a note and a poorer preview instead of an error, and
 * the result's own methods then find the app behind a slot.
 */
#include "stillbrook/preview/SearchPreview.h"

#include "stillbrook/model/Error.h"
#include "stillbrook/model/PlainError.h"
#include "stillbrook/preview/PreviewLookup.h"

namespace stillbrook {

// Null for a slot without an id, such as a gap, or an id not in `apps`. The pointer goes into
// `apps` and lasts only as long as that entry.
const PreviewApp* SearchPreviewResult::app(const PreviewSlot& slot) const {
    if (!slot.appId) return nullptr;
    auto it = apps.find(*slot.appId);
    return it == apps.end() ? nullptr : &it->second;
}

std::vector<PreviewApp> SearchPreviewResult::neighbours() const {
    std::vector<PreviewApp> out;
    std::size_t mine = slots.size();
    for (std::size_t i = 0; i < slots.size(); ++i)
        if (slots[i].kind == PreviewSlot::Kind::me) {
            mine = i;
            break;
        }
    if (mine == slots.size()) return out;
    // Offsets count slots, not ranks, and a gap is not replaced by the app beyond it. For ranks 1
    // to 5, a gap and `me`, only rank 5 is returned.
    for (long offset : {-2L, -1L, 1L, 2L}) {
        const long at = static_cast<long>(mine) + offset;
        if (at < 0 || at >= static_cast<long>(slots.size())) continue;
        const auto& slot = slots[static_cast<std::size_t>(at)];
        if (slot.kind != PreviewSlot::Kind::app) continue;
        if (const PreviewApp* a = app(slot)) out.push_back(*a);
    }
    return out;
}

namespace SearchPreviewBuilder {

SearchPreviewResult build(SearchPreviewSource& source, const std::string& phrase, const std::string& country,
                          const PreviewApp& me, std::optional<int> checkRank,
                          const std::vector<StoreApp>& checkTop, const std::optional<std::string>& checkDay,
                          std::stop_token stop) {
    SearchPreviewResult result{phrase, country, {}, {}, checkRank, {}, false};
    std::vector<StoreApp> order;
    try {
        order = source.order(phrase, country, stop);
        result.liveOrder = true;
    } catch (const CancellationError&) {
        // A stop: the preview as far as it got is the answer.
        return result;
    } catch (const std::exception& e) {
        // A stop may also surface as another error; it must not be reported as unreadable results.
        if (stop.stop_requested()) return result;
        order = checkTop;
        result.notes.push_back("Today's results could not be read (" + PlainError::describe(e) +
                               "). The order is from your check" +
                               (checkDay ? " on " + *checkDay : std::string()) + ".");
    }

    // A null `checkRank` makes rows search the order for the app's own id.
    result.slots = PreviewPlacement::rows(order, me.id, checkRank);
    // The `me` slot carries an id too, so the app's own facts come with the same lookup.
    std::vector<std::string> ids;
    for (const auto& slot : result.slots)
        if (slot.kind != PreviewSlot::Kind::gap && slot.appId) ids.push_back(*slot.appId);

    PreviewLookup::Result lookup;
    if (!ids.empty()) {
        try {
            lookup = source.lookup(ids, country, stop);
        } catch (const std::exception& e) {
            result.notes.push_back("Screenshots could not be read from Apple (" + PlainError::describe(e) +
                                   ").");
        }
    }
    // After a failed lookup the map is empty, and the apps keep what the order and `me` know.
    result.apps = PreviewLookup::merge(order, lookup, me);
    return result;
}

}  // namespace SearchPreviewBuilder

}  // namespace stillbrook
