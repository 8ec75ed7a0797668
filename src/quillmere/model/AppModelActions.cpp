// The app model's actions that make the core work for the current app: the
// generic wrapper, adding and localising keywords; and the AI facts the
// settings read (installed tools, the maker's policy).
#include <algorithm>

#include "quillmere/model/AppModel.h"
#include "quillmere/model/Background.h"
#include "stillbrook/facade/CheckWork.h"
#include "stillbrook/facade/KeywordWork.h"
#include "stillbrook/facade/Wrenlow.h"
#include "stillbrook/model/TextTools.h"

namespace quillmere {

using stillbrook::Wrenlow;

void AppModel::run(const std::string& label, std::function<std::optional<std::string>(Wrenlow&)> operation) {
    background([operation = std::move(operation)](Wrenlow& core) { return operation(core); },
               [this, label](std::variant<std::exception_ptr, std::optional<std::string>>& outcome) {
                   reloadAll();
                   if (outcome.index() == 0) {
                       fail(std::get<0>(outcome), label);
                   } else if (auto text = std::get<1>(outcome)) {
                       flash(*text);
                   }
               });
}

void AppModel::addKeyword(const std::string& phrase, const std::string& scope, std::function<void()> added) {
    auto app = currentApp();
    if (!app) return;
    // Only the test trims; the core gets the phrase as it was typed.
    if (std::all_of(phrase.begin(), phrase.end(), [](char c) { return c == ' ' || c == '\t'; })) return;
    const std::int64_t appId = app->id;
    background(
        [appId, phrase, scope](Wrenlow& core) {
            return core.keywords().addKeyword(appId, phrase, scope, "idea", {}, std::nullopt);
        },
        [this, appId, added = std::move(added)](std::int64_t keywordId) {
            if (added) added();
            reloadCurrent();
            // A check that cannot start leaves the keyword added and shown.
            background(
                [appId, keywordId](Wrenlow& core) {
                    return core.checks().runCheck(appId, std::nullopt, std::vector<std::int64_t>{keywordId},
                                                  false);
                },
                [this](std::int64_t jobId) { watchJob(jobId); });
        });
}

void AppModel::localize(std::int64_t keywordId) {
    if (!currentApp()) return;
    background([keywordId](Wrenlow& core) { return core.keywords().startLocalize(keywordId); },
               [this](std::int64_t jobId) { watchJob(jobId); });
}

}  // namespace quillmere
