#pragma once
// What distinguishes the two demo portfolios: their content tables. The one
// seed engine (DemoEngine.cpp) runs the same steps over either.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "stillbrook/audit/Audit.h"
#include "stillbrook/db/AppChange.h"
#include "stillbrook/demo/DemoSeed.h"
#include "stillbrook/model/Enums.h"
#include "stillbrook/model/Listing.h"
#include "stillbrook/model/StoreApp.h"

namespace stillbrook::DemoSeed {

// One own app; the first of the list is the focus app.
struct OwnApp {
    std::string name;
    std::optional<std::string> storeId;
    std::size_t folder = 0;  // index into DemoContent::folders
    std::vector<std::string> markets;
    int ratingCount = 0;
    std::optional<double> rating;
    std::string category;
    std::optional<std::string> developer;
    std::optional<std::string> subtitle;
    std::string brief;
    std::optional<std::string> bundleId;
    // Written right after the insert.
    AppChange update;
};

// One listing change; `app` is an index into DemoContent::apps.
struct ChangeRow {
    std::size_t app = 0;
    std::string date;
    std::string locale;
    std::string field;
    std::optional<std::string> old;
    std::string value;
    std::optional<std::string> verdict;
    std::optional<std::string> reason;
};

// The three funnel sources' draws: impressions base + r(span), and so on.
struct FunnelRule {
    int searchBase = 0;
    int searchSpan = 0;
    double searchViewShare = 0;  // plus r(6) / 100
    double searchDownloadShare = 0;
    int browseBase = 0;
    int browseSpan = 0;
    int webBase = 0;
    int webSpan = 0;
};

// A proposed action of a chat answer; `keywordRow`, when set, is the
// 0-based keyword row whose id the action carries.
struct ChatAction {
    std::string kind;
    std::optional<std::string> label;
    std::optional<std::size_t> keywordRow;
    std::optional<std::string> text;
};

struct ChatLine {
    std::string role;
    std::string text;
    std::vector<ChatAction> actions;
};

struct Idea {
    std::string phrase;
    int demand = 0;
    int difficulty = 0;
    std::string why;
};

struct DemoContent {
    std::string marker;
    std::string mainKey;
    Focus focus;
    std::vector<std::string> folders;
    std::vector<OwnApp> apps;
    std::vector<StoreApp> competitors;
    std::string competitorCategory;
    std::vector<Listing> listings;
    std::string listingDescription;  // before the privacy and terms lines
    std::string privacyURL;
    std::string termsURL;
    std::vector<KW> keywords;
    std::string ideaWhy;
    std::vector<StoreApp> pool;
    int ourRatings = 0;
    std::size_t fewResultsRow = 0;  // 0-based row judged with 14 results seen
    std::vector<StoreApp> playPool;
    StoreApp ownPlayEntry;
    std::string playPackage;
    std::vector<ChangeRow> changes;
    FunnelRule funnel;
    // The audit as stored, apart from the options' reach and covered phrases.
    Audit audit;
    std::vector<ChatLine> chat;
    // The locales the indexing probe is planned for, in the order read.
    std::vector<std::string> probeLocales;
    std::string brainstormName;
    std::string brainstormBrief;
    std::vector<Idea> ideas;
    std::vector<std::string> resultNames;
    std::vector<int> resultCounts;
};

const DemoContent& portfolioContent();
const DemoContent& neutralContent();

// Fills the database from one content table; the result keys.
std::map<std::string, std::int64_t> runSeed(Wrenlow& wrenlow, const DemoContent& content);

}  // namespace stillbrook::DemoSeed
