// Adding keywords with their local phrases, and localising a keyword into the
// app's non-English markets with the AI provider.
#include <algorithm>

#include <nlohmann/json.hpp>

#include "stillbrook/ai/AIRunner.h"
#include "stillbrook/ai/Prompts.h"
#include "stillbrook/db/DBError.h"
#include "stillbrook/db/Database.h"
#include "stillbrook/db/RowStores.h"
#include "stillbrook/facade/keywords/KeywordWork.h"
#include "stillbrook/facade/private/Presence.h"
#include "stillbrook/facade/private/WorkLog.h"
#include "stillbrook/facade/setup/SettingsWork.h"
#include "stillbrook/markets/Markets.h"
#include "stillbrook/model/Error.h"
#include "stillbrook/model/JSONMembers.h"
#include "stillbrook/model/TextTools.h"
#include "stillbrook/model/TrackedApp.h"
#include "stillbrook/store/StoreClient.h"

namespace stillbrook {

namespace {

std::optional<std::string> stringMember(const nlohmann::json& object, const char* key) {
    return JSON::stringMember(object, key);
}

}  // namespace

std::int64_t KeywordWork::addKeyword(std::int64_t appId, const std::string& label, const std::string& scope,
                                     const std::string& section,
                                     const std::map<std::string, std::string>& terms,
                                     const std::optional<std::string>& why) {
    // What reads the database stops at a NUL: the keyword would not be the
    // phrase that was typed or pasted.
    auto holdsNUL = [](const std::string& text) { return text.find('\0') != std::string::npos; };
    if (holdsNUL(label) ||
        std::any_of(terms.begin(), terms.end(), [&](const auto& t) { return holdsNUL(t.second); }))
        throw RefusalError("A keyword may not hold a NUL character. Nothing was changed.");
    // The keyword and its phrases are written together or not at all; a
    // failure of the database tells the user that the keyword was not saved.
    try {
        return db_->transaction([&] {
            // An app removed meanwhile (by another window or an agent) is
            // said as such, not as the database's refused reference.
            facade::appThere(appRows_, appId, "The keyword was not saved.");
            std::int64_t id = keywordRows_.addKeyword(appId, label, scope, section, why);
            // A phrase added on purpose that the first run had only suggested is
            // kept now: left a suggestion, the add would seem to do nothing.
            if (section != suggestedSection) {
                if (auto existing = keywordRows_.keyword(id);
                    existing && existing->section == suggestedSection)
                    keywordRows_.updateKeyword(id, std::nullopt, std::nullopt, section);
            }
            // setTerm stores the phrase in norm form, or removes the row when that is empty.
            for (const auto& [storefront, phrase] : terms)
                keywordRows_.setTerm(id, Markets::normalize(storefront), phrase, "manual");
            return id;
        });
    } catch (const DBError& error) {
        throw error.naming("the keyword");
    }
}

std::map<std::string, std::string> KeywordWork::localize(std::int64_t keywordId,
                                                         std::optional<std::int64_t> jobId,
                                                         std::stop_token stop) {
    auto keyword = keywordRows_.keyword(keywordId);
    if (!keyword) return {};
    auto app = appRows_.app(keyword->appId);
    if (!app) return {};
    auto existing = keywordRows_.terms(keywordId);

    std::vector<LocalizeMarket> markets;
    std::map<std::string, std::string> evidence;
    std::string label = TextTools::norm(keyword->label);
    for (const auto& code : app->markets) {
        auto front = Markets::find(code);
        if (!front || front->isEnglish() || existing.count(code)) continue;
        // A store that could not be read is said so: read as no suggestion
        // and no results, it would tell the AI the phrase is not used there.
        std::vector<std::string> hints;
        bool hintsRead = true;
        try {
            hints = store_->hints(keyword->label, code, stop);
        } catch (const CancellationError&) {
            throw;
        } catch (const std::exception& error) {
            hintsRead = false;
            facade::warnUnlessStopped("localising keyword #" + std::to_string(keywordId) + ": the hints in " +
                                          code + " were not read",
                                      error);
        }
        bool suggested = std::any_of(hints.begin(), hints.end(),
                                     [&](const std::string& hint) { return TextTools::norm(hint) == label; });
        std::vector<StoreApp> results;
        bool resultsRead = true;
        try {
            results = store_->webSearch(keyword->label, code, false, stop);
        } catch (const CancellationError&) {
            throw;
        } catch (const std::exception& error) {
            resultsRead = false;
            facade::warnUnlessStopped("localising keyword #" + std::to_string(keywordId) +
                                          ": the search in " + code + " was not read",
                                      error);
        }
        auto matching = std::count_if(results.begin(), results.end(), [&](const StoreApp& result) {
            auto words = TextTools::words(result.name + " " + result.subtitle.value_or(""));
            return TextTools::covers(words, keyword->label, true);
        });
        std::string sentence = std::string(!hintsRead  ? "Apple's suggestions could not be read here; "
                                           : suggested ? "Apple suggests the English phrase here; "
                                                       : "English phrase not suggested here; ") +
                               (resultsRead ? std::to_string(matching) + " of the top " +
                                                  std::to_string(results.size()) + " results match it"
                                            : std::string("the top results could not be read"));
        evidence[code] = sentence;
        markets.push_back({code, front->languageName(), sentence});
        if (jobId && jobRows_.stopRequested(*jobId)) throw CancellationError();
    }
    if (markets.empty()) return {};

    auto [provider, model] = setup_.aiRoute();
    auto answer =
        ai_->runJSON(Prompts::localize(keyword->label, app->brief, markets), provider, model, jobId, stop);
    std::map<std::string, std::string> result;
    if (!answer.is_object() || !answer.contains("terms") || !answer["terms"].is_array()) return result;
    for (const auto& entry : answer["terms"]) {
        if (!entry.is_object()) return result;
    }
    for (const auto& entry : answer["terms"]) {
        auto storefront = stringMember(entry, "storefront");
        if (!storefront) continue;
        std::string code = Markets::normalize(*storefront);
        if (!evidence.count(code)) continue;
        auto text = stringMember(entry, "text");
        if (!text || text->empty()) continue;
        std::string phrase = TextTools::norm(*text);
        keywordRows_.setTerm(keywordId, code, phrase, "ai", stringMember(entry, "why"));
        result[code] = phrase;
        auto keep = entry.find("keepEnglish");
        if (keep != entry.end() && keep->is_boolean() && keep->template get<bool>() &&
            phrase != keyword->label) {
            std::int64_t english = keywordRows_.addKeyword(
                app->id, keyword->label + " (" + code + ")", "local", keyword->section,
                "English phrase searched in " + TextTools::asciiUpper(code));
            keywordRows_.setTerm(english, code, keyword->label, "english", evidence[code]);
        }
    }
    return result;
}

}  // namespace stillbrook
