/*
 * Turns a RevenueCat revenue chart into per-storefront rows and later into each market's weight. A
 * fetch checks the project id, sends the request and hands the body to the parser, which maps each
 * country name to a storefront code and merges names that share one. The caller passes the
 * resulting reading to save, which replaces the app's rows, and share reads those rows back as
 * fractions. Refused requests and answers without totals throw from fetch, whereas share logs a
 * failed read and answers with an empty map.
 */
#include "stillbrook/searchads/Revenue.h"
#include "stillbrook/model/Error.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include <nlohmann/json.hpp>

#include "stillbrook/db/Database.h"
#include "stillbrook/db/RowStores.h"
#include "stillbrook/log/Log.h"
#include "stillbrook/markets/Markets.h"
#include "stillbrook/model/Clock.h"
#include "stillbrook/model/JSON.h"
#include "stillbrook/model/PlainError.h"
#include "stillbrook/model/TextTools.h"
#include "stillbrook/model/UTF8.h"
#include "stillbrook/searchads/private/Text.h"
#include "stillbrook/store/HTTP.h"
#include "stillbrook/store/Hosts.h"

namespace stillbrook {

namespace {

// A revenue answer is a few kilobytes per country; past this it is not one.
constexpr std::size_t answerMaxBytes = 8u << 20;
// Seconds since 1970 that a chart window can sensibly name (year 5138).
constexpr double latestSeconds = 1e11;

// Full Unicode lower-casing ("TÜRKIYE" -> "türkiye").
std::string lowerText(std::string_view text) {
    // The root locale keeps the result independent of the machine's language; Turkish rules, for
    // one, would lower "I" to a dotless letter and break the lookups.
    auto u = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), int32_t(text.size())));
    u.toLower(icu::Locale::getRoot());
    std::string out;
    u.toUTF8String(out);
    return out;
}

// The id goes unescaped into the request path, so characters such as "/", "?" and "%" must stay
// out.
bool projectIdCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

// A missing field, a number written as a string and a non-finite value all give none, so callers
// need no checks of their own before doing arithmetic.
std::optional<double> finiteNumber(const nlohmann::json& object, const char* name) {
    auto it = object.find(name);
    if (it == object.end() || !it->is_number()) return std::nullopt;
    double v = it->get<double>();
    if (!std::isfinite(v)) return std::nullopt;
    return v;
}

std::optional<std::string> dayOf(const nlohmann::json& answer, const char* name) {
    auto seconds = finiteNumber(answer, name);
    // The bound must come before the cast: 1e11 seconds is 1e17 microseconds, which fits in 64
    // bits, while converting a double outside that range is undefined behaviour.
    if (!seconds || std::fabs(*seconds) > latestSeconds) return std::nullopt;
    return Clock::day(Moment(std::chrono::microseconds(std::int64_t(*seconds * 1e6))));
}

// RevenueCat's refusal reads as its status and what RevenueCat said; the
// generic wording of HTTPError would name the quoted answer as the service.
class RefusedError final : public HTTPError {
public:
    using HTTPError::HTTPError;
    std::string plainSentence() const override { return what(); }
};

}  // namespace

std::string RevenueCat::keyAccount(const std::string& projectId) {
    return "revenuecat." + projectId;
}

const std::map<std::string, std::string>& RevenueCat::aliases() {
    // Keys must be written in lower case, since storefront() looks them up with lowered text and a
    // capital letter would never match.
    static const std::map<std::string, std::string> table{
        {"united states of america", "us"},
        {"usa", "us"},
        {"great britain", "gb"},
        {"uk", "gb"},
        {"czech republic", "cz"},
        {"korea, republic of", "kr"},
        {"republic of korea", "kr"},
        {"korea", "kr"},
        {"turkey", "tr"},
        {"t\u00fcrkiye", "tr"},
        {"russian federation", "ru"},
        {"viet nam", "vn"},
        {"hong kong sar china", "hk"},
        {"hong kong sar", "hk"},
        {"taiwan, province of china", "tw"},
        {"uae", "ae"},
        {"china", "cn"},
    };
    return table;
}

const std::map<std::string, std::string>& RevenueCat::regionNames() {
    static const std::map<std::string, std::string> table = [] {
        std::map<std::string, std::string> out;
        const icu::Locale english("en_US");
        for (const char* const* region = icu::Locale::getISOCountries(); region && *region; ++region) {
            const std::string code = TextTools::asciiLower(*region);
            // Keeps a region only when it is a known market under its own code; one that
            // normalizes to a different code is left out.
            if (!Markets::get(code) || Markets::normalize(code) != code) continue;
            icu::UnicodeString name;
            // A locale with no language and only a region, used to ask ICU for the region's
            // English name.
            icu::Locale("", *region).getDisplayCountry(english, name);
            std::string text;
            name.toUTF8String(text);
            // ICU answers with the code itself when it has no English name.
            if (text.empty() || text == *region) continue;
            out[lowerText(text)] = code;
        }
        return out;
    }();
    return table;
}

std::optional<std::string> RevenueCat::storefront(std::string_view country) {
    // Lowering and trimming come first so that every table below sees one form: " TÜRKIYE "
    // becomes "türkiye" and the alias table gives "tr".
    const std::string key = TextTools::trimSpaces(lowerText(country));
    // Aliases go first and so override the later steps; "UK" becomes "gb" here and never reaches
    // the two-letter test.
    if (auto it = aliases().find(key); it != aliases().end()) return it->second;
    for (const auto& market : Markets::all())
        if (lowerText(market.name) == key) return market.code;
    if (auto it = regionNames().find(key); it != regionNames().end()) return it->second;
    // Codes are tried last, on a key of exactly two bytes, after every name lookup has failed.
    if (key.size() == 2)
        if (auto market = Markets::get(key)) return market->code;
    return std::nullopt;
}

std::optional<RevenueCat::Reading> RevenueCat::parse(std::string_view body) {
    auto tree = JSON::parseOutside(body, JSON::outsideMaxDepth, answerMaxBytes);
    if (!tree || !tree->is_object()) return std::nullopt;
    auto summary = tree->find("summary");
    if (summary == tree->end() || !summary->is_object()) return std::nullopt;
    auto total = summary->find("total");
    if (total == summary->end() || !total->is_object()) return std::nullopt;

    Reading reading;
    // Keyed by storefront code so that several country names can add up in one entry: "Turkey"
    // with 10 and "Türkiye" with 5 give a single "tr" of 15.
    std::map<std::string, MarketRevenue> markets;
    for (const auto& [key, entry] : total->items()) {
        if (!entry.is_object()) continue;
        auto revenue = finiteNumber(entry, "Revenue");
        if (!revenue) continue;
        // The grand total sits among the countries under this key, so it is taken out before the
        // name lookup; otherwise it would be reported as an unmatched country.
        if (key == "Total") {
            reading.total = *revenue;
            continue;
        }
        if (auto code = storefront(key)) {
            auto& market = markets[*code];
            market.storefront = *code;
            // Revenue may be negative and is summed as it stands; share() is where negatives
            // become 0. A missing transaction count adds 0.
            market.revenue += *revenue;
            market.transactions =
                market.transactions.value_or(0) + finiteNumber(entry, "Transactions").value_or(0);
        } else if (*revenue > 0) {
            reading.unmatched.push_back(UTF8::lossy(key));
        }
    }
    for (auto& [code, market] : markets) reading.markets.push_back(std::move(market));
    // The map yields markets in code order and the sort is stable, so equal revenues stay
    // alphabetical and the same answer always gives the same list.
    std::stable_sort(reading.markets.begin(), reading.markets.end(),
                     [](const MarketRevenue& a, const MarketRevenue& b) { return a.revenue > b.revenue; });
    if (auto currency = tree->find("yaxis_currency"); currency != tree->end() && currency->is_string())
        reading.currency = UTF8::lossy(currency->get<std::string>());
    reading.start = dayOf(*tree, "start_date");
    reading.end = dayOf(*tree, "end_date");
    std::sort(reading.unmatched.begin(), reading.unmatched.end());
    return reading;
}

RevenueCat::Reading RevenueCat::fetch(const std::string& projectId, const std::string& secret,
                                      HTTPTransport& transport, std::stop_token stop) {
    // Trimmed before the check, so an id pasted with surrounding blanks is accepted and the URL
    // gets the trimmed form.
    const std::string id = TextTools::trimAsciiWhitespace(projectId);
    if (id.empty() || id.size() > 64 || !std::all_of(id.begin(), id.end(), projectIdCharacter))
        throw RefusalError(std::string(badProjectId));
    HTTPRequest request;
    request.url = Hosts::current().revenueCat + "/v2/projects/" + id +
                  "/charts/revenue?segment=country&resolution=month";
    request.headers = {{"Authorization", "Bearer " + secret}, {"Accept", "application/json"}};
    request.maxBytes = answerMaxBytes;
    HTTPResponse response = transport.send(request, stop);
    // Redaction sees the whole text before it is cut to 200 characters; cutting first could leave
    // part of a secret that no longer matches a redaction pattern.
    if (response.status != 200)
        throw RefusedError(response.status,
                           "RevenueCat: " + adstext::prefix(Log::redact(response.text()), 200));
    // A 200 answer can still lack the totals, and that gets its own error type, so callers can
    // tell it from a refused request.
    auto reading = parse(response.body);
    if (!reading) throw AnswerError(std::string(noTotals));
    return *reading;
}

std::map<std::string, double> Revenue::share(FunnelRows& funnel, std::int64_t appId) {
    // Rows are gathered first because no fraction can be computed until the total is known.
    std::vector<std::pair<std::string, double>> rows;
    try {
        funnel.eachRevenue(appId, [&rows](std::string&& code, std::optional<double> stored) {
            double revenue = stored.value_or(0);
            // Refunds can leave a market below zero; it earns nothing, and a
            // negative share would push the others past the whole.
            if (!(revenue > 0)) revenue = 0;
            rows.emplace_back(std::move(code), revenue);
        });
    } catch (const std::exception&) {
        // Rows collected before the failure are dropped too, as shares of a partial total would be
        // too large.
        Log::warn("revenue: the stored revenue not read: " + PlainError::describe(std::current_exception()));
        return {};
    }
    double total = 0;
    for (const auto& [storefront, revenue] : rows) total += revenue;
    std::map<std::string, double> out;
    if (!(total > 0)) return out;
    // Stored revenues of 30, 10 and -5 count as 30, 10 and 0, so the shares are 0.75, 0.25 and 0;
    // the refunded market keeps its entry.
    for (const auto& [storefront, revenue] : rows) out[storefront] = revenue / total;
    return out;
}

void Revenue::save(FunnelRows& funnel, std::int64_t appId, const RevenueCat::Reading& reading) {
    // Taken once, so the whole replacement carries one fetch time. The reading's own total and its
    // unmatched names are not passed on to the store.
    const std::string fetched = Clock::nowISO();
    std::vector<FunnelRows::RevenueMarket> markets;
    markets.reserve(reading.markets.size());
    for (const auto& market : reading.markets)
        markets.push_back(FunnelRows::RevenueMarket{market.storefront, market.revenue, market.transactions});
    funnel.replaceRevenue(appId, markets, reading.currency, reading.start, reading.end, fetched);
}

std::map<std::string, double> Revenue::share(RowStores& rows, std::int64_t appId) {
    return share(rows.funnel, appId);
}

void Revenue::save(RowStores& rows, std::int64_t appId, const RevenueCat::Reading& reading) {
    save(rows.funnel, appId, reading);
}

}  // namespace stillbrook
