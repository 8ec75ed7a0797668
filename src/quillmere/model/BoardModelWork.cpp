// The keyword panel's work: renaming a keyword and its own phrase in a
// market. Each runs on a worker of the pool the panel hands it to.
#include "quillmere/model/BoardModel.h"
#include "stillbrook/facade/Wrenlow.h"
#include "stillbrook/facade/keywords/KeywordWork.h"

namespace quillmere {

using stillbrook::Wrenlow;

ScreenWork<bool> BoardModel::renameKeyword(std::int64_t appId, std::int64_t keywordId,
                                           const std::string& label) {
    return [appId, keywordId, label](Wrenlow& core) {
        core.keywords().renameKeyword(appId, keywordId, label);
        return true;
    };
}

ScreenWork<std::pair<std::string, bool>> BoardModel::setLocalPhrase(
    std::int64_t keywordId, const std::string& label, const std::string& storefront, const std::string& typed,
    const std::string& marketName, const std::string& phrase) {
    return [keywordId, label, storefront, typed, marketName,
            phrase](Wrenlow& core) -> std::pair<std::string, bool> {
        if (typed.empty()) {
            // An empty field removes the market's own phrase, and says so;
            // with none to remove there is nothing to do.
            if (core.keywords().localPhrases(keywordId).count(storefront) == 0)
                return {"Type the phrase people search for in " + marketName + " first. Nothing was changed.",
                        false};
            core.keywords().setLocalPhrase(keywordId, storefront, "");
            return {
                "Removed the own phrase of " + marketName + "; it searches \u201C" + label + "\u201D again.",
                true};
        }
        core.keywords().setLocalPhrase(keywordId, storefront, phrase);
        return {"Saved \u201C" + typed + "\u201D as the phrase in " + marketName + ".", true};
    };
}

}  // namespace quillmere
