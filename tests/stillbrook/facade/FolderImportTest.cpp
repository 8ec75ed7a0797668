// The earlier tool's folder: one call imports an app's file, Play package,
// popularity, rank history and change logs, sets the last check time and
// queues a listing read. Run on a copy of a small fixture folder.
#include "FacadeTestSupport.h"

#include <filesystem>

#include "stillbrook/facade/reports/ReportWork.h"
#include "stillbrook/imports/ImportSummary.h"
#include "stillbrook/imports/SafeFile.h"

namespace facadetest {
namespace {

using testsupport::errorOf;
namespace fs = std::filesystem;

class FolderImportTest : public FacadeTest {
protected:
    void SetUp() override {
        open();
        fs::copy(fs::path(TESSARINE_FIXTURES) / "earlier-tool", folder, fs::copy_options::recursive);
    }

    // Waits for every listing job the imports queued.
    void settle() {
        for (const auto& row : db().query("SELECT id FROM jobs WHERE kind='fetch'")) waitJob(*row.int_("id"));
    }

    // Every table an import writes, row by row.
    std::string content() {
        std::string out;
        for (const char* table :
             {"apps", "keywords", "terms", "instruments", "checks", "changelog", "listings"}) {
            out += std::string("== ") + table + "\n";
            for (const auto& row : db().query(std::string("SELECT * FROM ") + table + " ORDER BY rowid")) {
                for (std::size_t i = 0; i < row.size(); ++i)
                    out += row.value(i).string().value_or("NULL") + "|";
                out += "\n";
            }
        }
        return out;
    }

    fs::path folder = dir.path() / "aso";
};

TEST_F(FolderImportTest, EverythingOfOneAppInOneCall) {
    const ImportSummary summary = w().reports().importASO(folder.string(), "quoravel");
    EXPECT_EQ(summary.text(),
              "Imported 1 app, 5 keywords, 4 checks, 4 readings, 2 listing changes, 3 skipped");
    EXPECT_EQ(summary.notes,
              (std::vector<std::string>{"Google Play package com.quoravel.app", "listing fetch queued"}));

    const auto app = repo().apps.app(std::string("1000000001"));
    ASSERT_TRUE(app);
    EXPECT_EQ(app->playPackage, "com.quoravel.app");
    EXPECT_EQ(app->lastChecked, "2025-05-08");  // the newest imported day: no live check yet
    EXPECT_EQ(app->markets, (std::vector<std::string>{"us", "de"}));
    EXPECT_EQ(count("SELECT COUNT(*) FROM instruments WHERE source='appleads'"),
              2);                                                              // weather radar filtered out
    EXPECT_EQ(count("SELECT COUNT(*) FROM changelog WHERE field='name'"), 0);  // Changelog-3 and .json unread
    EXPECT_EQ(count("SELECT COUNT(*) FROM changelog WHERE locale='de-DE' AND field='keywords'"), 1);
    EXPECT_EQ(
        count(
            "SELECT COUNT(*) FROM jobs WHERE kind='fetch' AND message='Reading the listing in every market'"),
        1);
    settle();
}

TEST_F(FolderImportTest, ASecondImportChangesNothing) {
    // The store does not answer, so the queued listing read changes nothing
    // either (a read would bring the app's ratings, which later imports score
    // their readings with).
    stores.override_("/", [](const std::string&) { return HTTPResponse{503, {}, ""}; });
    w().reports().importASO(folder.string(), "quoravel");
    settle();
    const std::string before = content();
    const ImportSummary again = w().reports().importASO(folder.string(), "quoravel");
    settle();
    EXPECT_EQ(content(), before);
    // Nothing was stored, so nothing counts as imported: the lines whose
    // readings, checks and changes are stored already are skipped (4 rank
    // lines, 2 chart lines, 2 changes), beside the 3 the first one skipped.
    EXPECT_EQ(again.text(), "Nothing imported; 11 rows skipped");
    EXPECT_EQ(again.apps, 0);
    EXPECT_EQ(again.keywords, 0);
    EXPECT_EQ(again.checks, 0);
    EXPECT_EQ(again.instruments, 0);
    EXPECT_EQ(again.changes, 0);
}

TEST_F(FolderImportTest, ALiveCheckWinsTheLastCheckTime) {
    w().reports().importASO(folder.string(), "quoravel");
    settle();
    const auto app = repo().apps.app(std::string("1000000001"));
    CheckRecord live;
    live.keywordId = repo().keywords.keywords(app->id, true).front().id;
    live.storefront = "us";
    live.day = "2025-04-01";
    live.term = "travel log";
    repo().readings.saveCheck(live, "check");
    w().reports().importASO(folder.string(), "quoravel");
    settle();
    EXPECT_EQ(repo().apps.app(app->id)->lastChecked, Clock::nowISO());
}

TEST_F(FolderImportTest, AnAppWithoutStoreIdGetsNoListingJob) {
    const ImportSummary summary = w().reports().importASO("  " + folder.string(), "plainapp");
    EXPECT_TRUE(summary.notes.empty());  // an empty Play package is not written
    EXPECT_EQ(count("SELECT COUNT(*) FROM jobs"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM apps WHERE name='Plain App' AND play_package IS NULL"), 1);
}

TEST_F(FolderImportTest, AFolderWithOnlyTheAppFile) {
    fs::remove_all(folder / "state");
    fs::remove(folder / "config-apps.json");
    const ImportSummary summary = w().reports().importASO(folder.string(), "quoravel");
    EXPECT_EQ(summary.text(), "Imported 1 app, 4 keywords");
    EXPECT_EQ(summary.notes, (std::vector<std::string>{"listing fetch queued"}));
    EXPECT_EQ(repo().apps.app(std::string("1000000001"))->lastChecked, std::nullopt);
    settle();
}

TEST_F(FolderImportTest, AnalyticsReportFilesOfTheAppOnly) {
    const std::string discovery =
        "Date\tApp Name\tTerritory\tSource Type\tEvent\tCounts\n"
        "2024-04-30\tQuoravel\tUS\tApp Store search\tImpression\t10\n"
        "2024-04-30\tQuoravel\tDE\tApp Store search\tImpression\t4\n";
    const std::string installs =
        "Date\tTerritory\tSource Type\tDownload Type\tEvent\tCounts\n"
        "2024-04-29\tUS\tApp Store search\tFirst-time download\tInstall\t2\n";
    struct File {
        const char* name;
        const std::string* text;
    };
    const File files[] = {
        {"quoravel-2024-05-01-standard-discovery.tsv", &discovery},           // read
        {"quoravel-2024-05-02-standard-installation.tsv", &installs},         // read
        {"quoravel-2024-05-03-standard-discovery-detailed.tsv", &discovery},  // detailed
        {"quoravel-2024-05-04-Standard-discovery.tsv", &discovery},           // "Standard"
        {"quoravel-pro-2024-05-01-standard-discovery.tsv", &discovery},       // another app
        {"quoravel-2024-05-06-standard.tsv", &discovery},                     // no report kind
        {"quoravel-2024-13-45-standard-discovery.tsv", &discovery},           // no such day
        {"plainapp-2024-05-01-standard-discovery.tsv", &discovery},           // another slug
    };
    fs::create_directories(folder / "asc");
    for (const File& file : files) testsupport::writeFile(folder / "asc" / file.name, *file.text);

    const ImportSummary summary = w().reports().importASO(folder.string(), "quoravel");
    EXPECT_EQ(summary.notes,
              (std::vector<std::string>{"Google Play package com.quoravel.app",
                                        "funnel: 2 report days, 3 rows", "listing fetch queued"}));
    // The funnel files count apart from the summary's own numbers.
    EXPECT_EQ(summary.text(),
              "Imported 1 app, 5 keywords, 4 checks, 4 readings, 2 listing changes, 3 skipped");
    EXPECT_EQ(count("SELECT COUNT(*) FROM funnel"), 3);
    EXPECT_EQ(count("SELECT SUM(impressions) FROM funnel"), 14);
    settle();
}

TEST_F(FolderImportTest, RefusalsBeforeAnythingIsWritten) {
    const std::string slugRefusal = "The app slug may hold only a-z, 0-9, - and _ (like quoravel).";
    for (const std::string& slug :
         std::vector<std::string>{"Quoravel", "quora.vel", "", std::string(65, 'a')})
        EXPECT_EQ(errorOf<RefusalError>([&] { w().reports().importASO(folder.string(), slug); }), slugRefusal)
            << slug;
    EXPECT_EQ(errorOf<RefusalError>([&] { w().reports().importASO(folder.string(), "missing"); }),
              "No file at " + (folder / "keywords" / "missing.json").string() + ".");
    EXPECT_EQ(count("SELECT COUNT(*) FROM apps"), 0);
}

TEST_F(FolderImportTest, WholeDocumentsAreReadUpToTheImportLimitAndUnreadableStepsSkipped) {
    // An app file of 38 MB is read like any other; one past 256 MB (a sparse
    // file, so nothing is written) is refused before reading.
    const fs::path big = folder / "keywords" / "big.json";
    testsupport::writeFile(big,
                           "{\"app\":\"big\",\"store_title\":\"Big\",\"terms\":[\"big app\"],\"pad\":\"" +
                               std::string(38 * 1048576, 'x') + "\"}");
    const ImportSummary read = w().reports().importASO(folder.string(), "big");
    EXPECT_EQ(read.apps, 1);
    EXPECT_EQ(read.keywords, 1);
    fs::resize_file(big, std::uintmax_t(SafeFile::maxBytes) + 1);
    EXPECT_EQ(errorOf<RefusalError>([&] { w().reports().importASO(folder.string(), "big"); }),
              big.string() + " is 256.1 MB; the limit is 256 MB, so it was not read.");
    fs::remove(big);
    // A folder where the rank file should be: that step is skipped.
    fs::remove(folder / "state" / "ranks.jsonl");
    fs::create_directory(folder / "state" / "ranks.jsonl");
    const ImportSummary summary = w().reports().importASO(folder.string(), "quoravel");
    EXPECT_EQ(summary.checks, 0);
    EXPECT_EQ(summary.changes, 2);
    settle();
}

TEST_F(FolderImportTest, AFolderUnderTheHomeFolder) {
    fs::rename(folder, dir.path() / "aso-home");
    const ImportSummary summary = w().reports().importASO("~/aso-home", "quoravel");
    EXPECT_EQ(summary.apps, 1);
    settle();
}

}  // namespace
}  // namespace facadetest
