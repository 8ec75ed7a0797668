#pragma once
// The keyword rows: an app's keywords and their local phrases (terms). The
// only writer of the keywords and terms tables: every add, the facade's and
// the imports', goes through one insert with one rule for the stored label.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "stillbrook/db/StoredRecords.h"

namespace stillbrook {

class Database;
struct Keyword;

class KeywordRows {
public:
    explicit KeywordRows(Database& db);
    KeywordRows(const KeywordRows&) = delete;
    KeywordRows& operator=(const KeywordRows&) = delete;

    std::vector<Keyword> keywords(int64_t app, bool includeHidden);
    std::optional<Keyword> keyword(int64_t id);
    // The ids of the app's keywords that are not hidden, in id order.
    std::vector<int64_t> visibleKeywordIds(int64_t app);
    // How many of the app's keywords are hidden.
    int hiddenKeywordCount(int64_t app);
    // The id of the app's keyword of that label (normalised, compared without
    // ASCII letter case), added last when the app has none: one row per
    // phrase, however many writers add it at once. The row already there
    // keeps its scope, section and reason.
    int64_t addKeyword(int64_t app, const std::string& label, const std::string& scope = "all",
                       const std::string& section = "idea",
                       const std::optional<std::string>& why = std::nullopt);
    // The given fields, one statement each in the order of the arguments; the
    // first that fails stops the rest and leaves the earlier ones done. A
    // label another keyword of the app already has is refused (RefusalError)
    // before anything is written.
    void updateKeyword(int64_t id, const std::optional<std::string>& label = std::nullopt,
                       std::optional<bool> hidden = std::nullopt,
                       const std::optional<std::string>& section = std::nullopt,
                       const std::optional<std::string>& scope = std::nullopt);
    void removeKeyword(int64_t id);

    void setTerm(int64_t keyword, const std::string& storefront, const std::string& text,
                 const std::string& source, const std::optional<std::string>& note = std::nullopt);
    std::map<std::string, std::string> terms(int64_t keyword);
    std::map<std::string, std::string> termSources(int64_t keyword);
    std::map<int64_t, std::map<std::string, std::string>> termsForApp(int64_t app);
    // What termsForApp has for these of the app's keywords alone: a few
    // keywords' terms without reading every keyword's.
    std::map<int64_t, std::map<std::string, std::string>> termsForKeywords(
        int64_t app, const std::vector<int64_t>& keywords);
    // Every local phrase of the app's keywords, in no set order.
    std::vector<std::string> termTextsForApp(int64_t app);
    // The text a check searches for; nothing when the keyword is not searched
    // in that storefront. Without `terms` the keyword's local phrases are
    // read, and a failed read throws DBError.
    std::optional<std::string> phrase(const Keyword& keyword, const std::string& storefront,
                                      const std::map<std::string, std::string>* terms = nullptr);
    std::optional<std::string> phrase(const Keyword& keyword, const std::string& storefront,
                                      const std::optional<std::map<std::string, std::string>>& terms);

    // Storefronts in which at least one keyword of the app has a real phrase.
    std::set<std::string> phrasedStorefronts(int64_t app);

    // A keyword's id, its label without letter case (as SQLite's lower() has
    // it) and its sort position.
    struct KeywordLabel {
        int64_t id = 0;
        std::optional<std::string> folded;
        int64_t sort = 0;

        bool operator==(const KeywordLabel&) const = default;
    };
    // The app's keywords with an id past `afterId`, by id.
    void eachKeywordLabel(int64_t app, int64_t afterId, const std::function<void(KeywordLabel&&)>& visit);
    // Whether keyword `id` is still the app's and has that folded label.
    bool keywordHasLabel(int64_t id, int64_t app, const std::string& folded);
    // The app's first keyword of that folded label.
    std::optional<int64_t> keywordWithLabel(int64_t app, const std::string& folded);
    // The row addKeyword writes, at the sort position given; its id.
    int64_t insertKeyword(int64_t app, const std::string& label, const std::string& scope,
                          const std::string& section, int sort);

private:
    // The one insert of a keyword row, its label given in the stored form, at
    // the sort position given; its id. With `orIgnore` a row of the same
    // folded label makes it do nothing instead of failing.
    int64_t writeKeyword(int64_t app, const std::string& label, const std::string& scope,
                         const std::string& section, const std::optional<std::string>& why, int sort,
                         bool orIgnore);

    Database& db_;
};

}  // namespace stillbrook
