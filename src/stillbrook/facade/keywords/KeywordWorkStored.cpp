// The stored apps, folders, keywords, local phrases, listings and the never-track
// list, read and written for callers that never hold the query layer.
#include "stillbrook/facade/keywords/KeywordWork.h"

#include "stillbrook/db/AppChange.h"
#include "stillbrook/db/AppRows.h"
#include "stillbrook/db/DataSafety.h"
#include "stillbrook/db/Database.h"
#include "stillbrook/db/Denylist.h"
#include "stillbrook/db/KeywordRows.h"
#include "stillbrook/db/ListingRows.h"
#include "stillbrook/facade/KnownCodes.h"
#include "stillbrook/facade/ShownText.h"
#include "stillbrook/facade/private/Presence.h"
#include "stillbrook/model/Error.h"
#include "stillbrook/model/Folder.h"
#include "stillbrook/model/Keyword.h"
#include "stillbrook/model/Listing.h"
#include "stillbrook/model/TextTools.h"
#include "stillbrook/model/TrackedApp.h"

namespace stillbrook {

// Gives callers the stored apps, folders, keywords, phrases and listings through the row stores.
// Plain reads pass straight through. Writes that depend on a row being there check it and write
// within one transaction, so a missing row is refused before anything changes. Narrow setters go
// through the general ones: hiding and sectioning through updateKeyword, a local phrase through
// setTerm. Rules on text and codes are mostly applied before the transaction opens.
std::optional<TrackedApp> KeywordWork::appWithStoreId(const std::string& storeId) {
    return appRows_.app(storeId);
}

std::vector<Folder> KeywordWork::folders() {
    return appRows_.folders();
}

// The order matters: a missing app is refused before a backup is made, and a backup that throws
// leaves the app in place. deleteApp removes the row without this backup.
void KeywordWork::removeApp(std::int64_t appId) {
    facade::appThere(appRows_, appId);
    DataSafety::backup(*db_, "before-delete");
    appRows_.deleteApp(appId);
}

// Passes no label, so the label rule in updateKeyword is not run.
void KeywordWork::setKeywordHidden(std::int64_t keywordId, bool hidden) {
    updateKeyword(keywordId, std::nullopt, hidden);
}

void KeywordWork::setKeywordSection(std::int64_t keywordId, const std::string& section) {
    updateKeyword(keywordId, std::nullopt, std::nullopt, section);
}

// Compares the new label in its stored form with the normalized labels of the app's other
// keywords, hidden ones included, and refuses a duplicate. The comparison and the write share one
// transaction, so the label that was found free is written before the transaction ends.
void KeywordWork::renameKeyword(std::int64_t appId, std::int64_t keywordId, const std::string& label) {
    // Run ahead of the transaction, so a label that storedLabel refuses never opens one.
    const std::string wanted = Keyword::storedLabel(label);
    db_->transaction([&] {
        facade::keywordThere(keywordRows_, keywordId);
        // The keyword itself is skipped; otherwise a rename that changes only what normalizing
        // removes would clash with its own old label.
        for (const auto& other : keywordRows_.keywords(appId, true))
            if (other.id != keywordId && TextTools::norm(other.label) == wanted)
                throw RefusalError("\u201C" + wanted +
                                   "\u201D is already a keyword of this app. Nothing was changed.");
        keywordRows_.updateKeyword(keywordId, label);
    });
}

std::map<std::string, std::string> KeywordWork::localPhrases(std::int64_t keywordId) {
    return keywordRows_.terms(keywordId);
}

// Fixes the source to "manual"; callers of setTerm name their own source and may add a note.
void KeywordWork::setLocalPhrase(std::int64_t keywordId, const std::string& storefront,
                                 const std::string& text) {
    setTerm(keywordId, storefront, text, "manual");
}

std::map<std::string, Listing> KeywordWork::listings(std::int64_t appId) {
    return listingRows_.listings(appId);
}

NeverTrack KeywordWork::storedNeverTrack() {
    return appRows_.storedNeverTrack();
}

void KeywordWork::setNeverTrack(const NeverTrack& list) {
    appRows_.setNeverTrack(list);
}

std::vector<TrackedApp> KeywordWork::apps(std::optional<AppKind> kind) {
    return appRows_.apps(kind);
}

// The row store's app is overloaded: an integer looks up the row id, while the string in
// appWithStoreId looks up the store id.
std::optional<TrackedApp> KeywordWork::app(std::int64_t id) {
    return appRows_.app(id);
}

// Several neighbouring arguments share a type, such as subtitle, developer and iconURL, so a
// swapped pair would still compile. Keep the order the same as in the row store.
std::int64_t KeywordWork::insertApp(const std::string& name, const std::optional<std::string>& storeId,
                                    AppKind kind, const std::vector<std::string>& markets,
                                    const std::string& brief, std::optional<std::int64_t> folderId,
                                    const std::optional<std::string>& subtitle,
                                    const std::optional<std::string>& developer,
                                    const std::optional<std::string>& iconURL, int ratingCount,
                                    std::optional<double> rating, const std::optional<std::string>& category,
                                    const std::optional<std::string>& bundleId) {
    return appRows_.insertApp(name, storeId, kind, markets, brief, folderId, subtitle, developer, iconURL,
                              ratingCount, rating, category, bundleId);
}

// Checks and tidies a copy of the asked change, then writes it in one transaction. Name, package
// and markets are judged before the transaction, as they need no stored row; the brief waits for
// the app's kind.
void KeywordWork::updateApp(std::int64_t id, const AppChange& asked) {
    if (asked.name) ShownText::require(*asked.name, "An app's name");
    AppChange change = asked;
    // A package is what Google Play is asked for: one of a package name's
    // form, or none.
    if (change.playPackage.set && change.playPackage.value) {
        // Trimmed before it is judged: " com.example.app " is kept as "com.example.app", and
        // blanks alone become a request for no package instead of a refusal.
        const std::string package = TextTools::trimAsciiWhitespace(*change.playPackage.value);
        if (package.empty()) {
            change.playPackage = std::nullopt;
        } else {
            KnownCodes::requirePackageName(package);
            change.playPackage = package;
        }
    }
    if (change.markets) KnownCodes::requireStorefronts(*change.markets, "The market");
    db_->transaction([&] {
        // Read inside the transaction, so the kind that decides the brief's rule is that of the
        // row being written.
        const TrackedApp app = facade::appThere(appRows_, id);
        // A brainstorm is its topic: it is never emptied. Another app's brief
        // of blanks alone is no brief, as when the app is added.
        if (change.brief && app.kind == AppKind::brainstorm)
            ShownText::require(*change.brief, ShownText::brainstormTopic);
        else if (change.brief)
            change.brief = ShownText::orNone(*change.brief);
        appRows_.updateApp(id, change);
    });
}

// Sets the folder first and then, if a place is asked for, puts the entry just above the one named
// by before. Both steps share a transaction, so a failure in the second does not leave the first
// behind.
void KeywordWork::moveApp(std::int64_t id, std::optional<std::int64_t> folderId,
                          std::optional<std::int64_t> before) {
    db_->transaction([&] {
        facade::appThere(appRows_, id);
        appRows_.updateApp(id, {.folderId = folderId});
        if (!before) return;
        // If the named entry is gone, the folder change still stands and the sort value is left as
        // it was.
        if (auto above = appRows_.app(*before)) {
            // Everything from that place on moves one down, the moved entry included.
            appRows_.shiftAppsFrom(above->sort);
            // above was read before the shift and still holds the old place. With entries at 3, 4
            // and 5 and a move before the one at 4, the last two go to 5 and 6 and the moved entry
            // takes 4.
            appRows_.updateApp(id, {.sort = above->sort});
        }
    });
}

void KeywordWork::deleteApp(std::int64_t id) {
    db_->transaction([&] {
        facade::appThere(appRows_, id);
        appRows_.deleteApp(id);
    });
}

std::int64_t KeywordWork::createFolder(const std::string& name, AppKind kind) {
    // A name of controls or invisible marks alone would be stored empty.
    ShownText::require(name, ShownText::folderName);
    return appRows_.createFolder(name, kind);
}

// Applies the same rule as createFolder, so a rename cannot give a name that creating would
// refuse.
void KeywordWork::renameFolder(std::int64_t id, const std::string& name) {
    ShownText::require(name, ShownText::folderName);
    appRows_.renameFolder(id, name);
}

void KeywordWork::deleteFolder(std::int64_t id) {
    appRows_.deleteFolder(id);
}

bool KeywordWork::hasFolder(std::int64_t id) {
    return appRows_.hasFolder(id);
}

std::vector<Keyword> KeywordWork::keywords(std::int64_t appId, bool includeHidden) {
    return keywordRows_.keywords(appId, includeHidden);
}

std::optional<Keyword> KeywordWork::keyword(std::int64_t id) {
    return keywordRows_.keyword(id);
}

// storedLabel is called here only for its refusal; its result is dropped and the label is handed
// to the row store as given.
void KeywordWork::updateKeyword(std::int64_t id, const std::optional<std::string>& label,
                                std::optional<bool> hidden, const std::optional<std::string>& section) {
    // The label's rule comes first: a refused label leaves the other fields too.
    if (label) Keyword::storedLabel(*label);
    db_->transaction([&] {
        facade::keywordThere(keywordRows_, id);
        keywordRows_.updateKeyword(id, label, hidden, section);
    });
}

// The presence check makes removing a keyword that is already gone a refusal, not a silent
// success.
void KeywordWork::removeKeyword(std::int64_t id) {
    db_->transaction([&] {
        facade::keywordThere(keywordRows_, id);
        keywordRows_.removeKeyword(id);
    });
}

// The keyword is looked up first, so a phrase for a removed keyword is turned down in plain words
// before the write is tried.
void KeywordWork::setTerm(std::int64_t keywordId, const std::string& storefront, const std::string& text,
                          const std::string& source, const std::optional<std::string>& note) {
    db_->transaction([&] {
        facade::keywordThere(keywordRows_, keywordId);
        keywordRows_.setTerm(keywordId, storefront, text, source, note);
    });
}

std::map<std::string, std::string> KeywordWork::terms(std::int64_t keywordId) {
    return keywordRows_.terms(keywordId);
}

std::optional<std::string> KeywordWork::phrase(const Keyword& keyword, const std::string& storefront,
                                               const std::map<std::string, std::string>* terms) {
    return keywordRows_.phrase(keyword, storefront, terms);
}

void KeywordWork::saveListing(std::int64_t appId, const Listing& listing) {
    listingRows_.saveListing(appId, listing);
}

}  // namespace stillbrook
