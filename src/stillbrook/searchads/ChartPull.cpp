#include "stillbrook/searchads/ChartPull.h"

#include <algorithm>

#include "stillbrook/db/Database.h"
#include "stillbrook/db/RowStores.h"
#include "stillbrook/log/Log.h"
#include "stillbrook/markets/Markets.h"
#include "stillbrook/model/PlainError.h"
#include "stillbrook/model/TextTools.h"
#include "stillbrook/searchads/AppleAdsAccount.h"
#include "stillbrook/searchads/private/Text.h"
#include "stillbrook/store/TimeSource.h"

namespace stillbrook {

std::string AppleAdsPull::text() const {
    std::string out = "Read " + counted(rows, "popularity row") + " from " + counted(charts, "chart") +
                      " (week of " + (weeks.empty() ? std::string("?") : weeks.front()) + ")";
    if (!empty.empty())
        out +=
            "; no chart for " + std::to_string(empty.size()) +
            " country \u00d7 genre (Apple publishes only terms with 500+ searches, and not in every country)";
    return out;
}

namespace ChartPull {

namespace {

// "HEALTH_FITNESS" -> "Health Fitness".
std::string genreWords(const std::string& genre) {
    std::string out;
    bool start = true;
    for (char c : genre) {
        if (c == '_' || c == ' ') {
            out += ' ';
            start = true;
            continue;
        }
        out += start ? TextTools::asciiUpper(std::string(1, c)) : TextTools::asciiLower(std::string(1, c));
        start = false;
    }
    return out;
}

// A stop request of the job, read from its row; a failed read is thrown.
bool stopAsked(Stores& repo, std::optional<std::int64_t> jobId) {
    return jobId && repo.jobs.stopRequested(*jobId);
}

}  // namespace

std::string label(const std::string& country, const std::string& genre) {
    return TextTools::asciiUpper(country) + " " + genre;
}

std::string progressMessage(const std::string& country, const std::string& genre, std::size_t rows) {
    return TextTools::asciiUpper(country) + " \u00b7 " + genreWords(genre) + ": " + std::to_string(rows) +
           " terms";
}

void write(Stores repo, const std::vector<AppleAds::Row>& rows, const std::string& week,
           const std::string& country, const std::string& genre) {
    const std::string sourceText(source);
    repo.db.transaction([&] {
        for (const auto& row : rows) {
            repo.readings.saveInstrument(
                row.term, Markets::normalize(row.country.empty() ? country : row.country), sourceText,
                row.week.empty() ? week : row.week, row.popularity, std::nullopt,
                AppleAds::chartExtra(row.genre.empty() ? genre : row.genre, row.rankInGenre.value_or(0)));
        }
    });
}

AppleAdsPull run(Stores repo, const ChartReader& read, const std::vector<std::string>& countries,
                 const std::vector<std::string>& genres, int weeks, std::optional<std::int64_t> jobId,
                 TimeSource& time, Moment today, std::stop_token stop) {
    std::string week = AppleAds::latestCompleteWeek(today);
    const int n = std::max(weeks, 1);
    const int total = n * int(countries.size()) * int(genres.size());
    if (jobId) {
        try {
            repo.jobs.updateJob(*jobId, std::nullopt, total);
        } catch (const std::exception& error) {
            Log::warn("Apple Ads charts: job #" + std::to_string(*jobId) +
                      ": the step count was not stored: " + PlainError::describe(error));
        }
    }

    // Apple publishes a week's charts some time after it ends: when the first
    // storefront's first genres are all empty, the latest week is not out yet.
    if (!countries.empty()) {
        bool allEmpty = true;
        const std::size_t probes = std::min<std::size_t>(2, genres.size());
        for (std::size_t i = 0; i < probes; ++i)
            if (!read(week, countries.front(), genres[i], stop).empty()) allEmpty = false;
        if (allEmpty) week = Clock::addDays(week, -7);
    }

    AppleAdsPull pull;
    int step = 0;
    for (int w = 0; w < n; ++w) {
        pull.weeks.push_back(week);
        for (const auto& country : countries) {
            for (const auto& genre : genres) {
                if (stopAsked(repo, jobId)) return pull;
                std::vector<AppleAds::Row> rows;
                try {
                    rows = read(week, country, genre, stop);
                } catch (const AppleAds::APIError& error) {
                    // Apple refuses a storefront and genre it has no chart for.
                    if (error.status() != 400) throw;
                } catch (const CancellationError&) {
                    if (stopAsked(repo, jobId)) return pull;
                    throw;
                }
                if (rows.empty())
                    pull.empty.push_back(label(country, genre));
                else
                    ++pull.charts;
                write(repo, rows, week, country, genre);
                pull.rows += int(rows.size());
                ++step;
                if (jobId) {
                    try {
                        repo.jobs.updateJob(*jobId, step, std::nullopt,
                                            progressMessage(country, genre, rows.size()));
                    } catch (const std::exception& error) {
                        Log::warn("Apple Ads charts: job #" + std::to_string(*jobId) +
                                  ": progress was not stored: " + PlainError::describe(error));
                    }
                }
                try {
                    time.sleep(pause, stop);
                } catch (const CancellationError&) {
                    // A stop of this process's job also cancels its task: the
                    // charts read so far are the job's result all the same.
                    if (stopAsked(repo, jobId)) return pull;
                    throw;
                }
            }
        }
        week = Clock::addDays(week, -7);
    }
    repo.settings.setKV(std::string(AppleAdsAccount::pulledKey), Clock::nowISO());
    return pull;
}

namespace {

Stores storesOf(RowStores& rows) {
    return {rows.db(), rows.jobs, rows.readings, rows.settings};
}

}  // namespace

void write(RowStores& repo, const std::vector<AppleAds::Row>& rows, const std::string& week,
           const std::string& country, const std::string& genre) {
    write(storesOf(repo), rows, week, country, genre);
}

AppleAdsPull run(RowStores& repo, const ChartReader& read, const std::vector<std::string>& countries,
                 const std::vector<std::string>& genres, int weeks, std::optional<std::int64_t> jobId,
                 TimeSource& time, Moment today, std::stop_token stop) {
    return run(storesOf(repo), read, countries, genres, weeks, jobId, time, today, stop);
}

}  // namespace ChartPull
}  // namespace stillbrook
