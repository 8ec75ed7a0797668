// Apple's analytics reports through the App Store Connect stand-in: the
// report request, the incremental funnel pull with gzip segments made here,
// the funnel import day by day, and the summary and freshness.
#include "AuditASCFixture.h"
#include "Gzip.h"
#include "stillbrook/asc/Gzip.h"
#include "stillbrook/facade/audits/AuditWork.h"
#include "stillbrook/facade/publishing/PublishRecords.h"
#include "stillbrook/facade/publishing/PublishWork.h"
#include "stillbrook/imports/FunnelImport.h"

using namespace facadetest;
using asctest::Answer;
using asctest::listOf;
using asctest::resource;

namespace {

// A discovery report of `n` rows for one day, one territory per row.
std::string discovery(const std::string& day, int n, int first = 0) {
    std::string tsv = "Date\tApp Name\tTerritory\tSource Type\tEvent\tCounts\n";
    for (int i = first; i < first + n; ++i)
        tsv += day + "\tLumen\tT" + std::to_string(i) + "\tApp Store search\tImpression\t10\n";
    return tsv;
}

std::string installs(const std::string& day, int n) {
    std::string tsv = "Date\tTerritory\tSource Type\tDownload Type\tEvent\tCounts\n";
    for (int i = 0; i < n; ++i)
        tsv += day + "\tT" + std::to_string(i) + "\tApp Store search\tFirst-time download\tInstall\t2\n";
    return tsv;
}

class AuditFunnel : public AuditASCTest {
protected:
    void ongoing(std::optional<std::string> id) {
        std::vector<nlohmann::json> list;
        if (id) list.push_back(resource("analyticsReportRequests", *id, {{"accessType", "ONGOING"}}));
        fake.route("GET", "/v1/apps/A1/analyticsReportRequests", Answer{200, listOf(list)});
    }
    void segments(const std::string& instance,
                  const std::vector<std::pair<std::string, std::string>>& files) {
        std::vector<nlohmann::json> list;
        for (const auto& [name, bytes] : files) {
            fake.route("GET", "/files/" + name, Answer{200, bytes, "application/octet-stream"});
            list.push_back(
                resource("analyticsReportSegments", name, {{"url", fake.base() + "/files/" + name}}));
        }
        fake.route("GET", "/v1/analyticsReportInstances/" + instance + "/segments",
                   Answer{200, listOf(list)});
    }
    // Three report days: two of discovery (the second in two segments) and
    // one of installs; a detailed report is listed too.
    void threeReportDays() {
        ongoing("RQ");
        fake.route("GET", "/v1/analyticsReportRequests/RQ/reports",
                   Answer{200, listOf({resource("analyticsReports", "RP1",
                                                {{"name", "App Store Discovery and Engagement Standard"}}),
                                       resource("analyticsReports", "RPD",
                                                {{"name", "App Store Discovery and Engagement Detailed"}}),
                                       resource("analyticsReports", "RP2",
                                                {{"name", "App Installation and Deletion Standard"}})})});
        fake.route(
            "GET", "/v1/analyticsReports/RP1/instances",
            Answer{
                200,
                listOf({resource("analyticsReportInstances", "IN2", {{"processingDate", "2025-01-30"}}),
                        resource("analyticsReportInstances", "IN1", {{"processingDate", "2025-01-29"}})})});
        fake.route("GET", "/v1/analyticsReports/RP2/instances",
                   Answer{200, listOf({resource("analyticsReportInstances", "IN3",
                                                {{"processingDate", "2025-01-30T08:00"}})})});
        segments("IN1", {{"s1", testsupport::gzip(discovery("2025-01-29", 50))}});
        segments("IN2", {{"s2", testsupport::gzip(discovery("2025-01-30", 25))},
                         {"s3", discovery("2025-01-30", 25, 25)}});
        segments("IN3", {{"s4", testsupport::gzip(installs("2025-01-30", 40))}});
    }
};

TEST_F(AuditFunnel, APullReadsNewReportDaysOnceAndNeverSendsTheTokenForSegments) {
    threeReportDays();
    auto pull = w().publishing().pullFunnel(app, std::nullopt, 60);
    EXPECT_EQ(pull.text(), "Read 3 report days (140 rows), data through 2025-01-30");
    EXPECT_EQ(pull.reports, (std::vector<std::string>{"App Store Discovery and Engagement Standard",
                                                      "App Installation and Deletion Standard"}));
    for (const auto& call : fake.journal()) {
        if (call.path.starts_with("/files/"))
            EXPECT_TRUE(call.authorization.empty()) << call.path;
        else
            EXPECT_TRUE(call.tokenOK) << call.path;
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM funnel WHERE app_id=? AND date='2025-01-30' AND impressions=10 AND "
                    "downloads=2",
                    {app}),
              40);
    EXPECT_EQ(repo().settings.kv("analytics." + std::to_string(app) + ".ongoing"), "RQ");
    EXPECT_TRUE(repo().settings.kv("funnel." + std::to_string(app) + ".IN1"));

    fake.clearJournal();
    auto again = w().publishing().pullFunnel(app, std::nullopt, 60);
    EXPECT_EQ(again.text(), "Nothing new from App Store Connect (3 report days already read)");
    for (const auto& line : fake.lines()) EXPECT_FALSE(line.starts_with("GET /files/")) << line;
    auto [latest, pulled] = w().publishing().funnelFreshness(app);
    EXPECT_EQ(latest, "2025-01-30");
    EXPECT_TRUE(pulled);
    EXPECT_TRUE(w().publishing().analyticsRequested(app));
}

TEST_F(AuditFunnel, TheJobEndsWithTheSentenceAndALimitKeepsTheNewest) {
    threeReportDays();
    Job job = waitJob(w().publishing().startFunnelPull(app));
    EXPECT_EQ(job.status, "done");
    EXPECT_EQ(job.message, "Read 3 report days (140 rows), data through 2025-01-30");
    EXPECT_EQ(job.progress, 3);

    // With a limit of one, only the newest instance of each report counts.
    repo().settings.setKV("funnel." + std::to_string(app) + ".IN2", std::nullopt);
    repo().settings.setKV("funnel." + std::to_string(app) + ".IN1", std::nullopt);
    auto pull = w().publishing().pullFunnel(app, std::nullopt, 1);
    EXPECT_EQ(pull.instances, 1);
    EXPECT_EQ(pull.skipped, 1);
}

TEST_F(AuditFunnel, UnsafeOrBrokenSegmentsStopThePullAndKeepWhatWasRead) {
    threeReportDays();
    fake.route(
        "GET", "/v1/analyticsReportInstances/IN2/segments",
        Answer{200,
               listOf({resource("analyticsReportSegments", "x", {{"url", "http://127.0.0.1/files/s2"}})})});
    EXPECT_EQ(testsupport::errorOf<HTTPError>([&] { w().publishing().pullFunnel(app, std::nullopt, 60); }),
              "HTTP 0: Apple sent a report link that is not a web address");
    EXPECT_TRUE(repo().settings.kv("funnel." + std::to_string(app) + ".IN1"));
    EXPECT_FALSE(repo().settings.kv("funnel." + std::to_string(app) + ".pulled"));

    segments("IN2", {{"bad", std::string("\x1f\x8b\x08") + std::string(30, '\xff')}});
    EXPECT_NE(testsupport::errorOf<GzipError>([&] { w().publishing().pullFunnel(app, std::nullopt, 60); }),
              "(no error)");
    EXPECT_FALSE(repo().settings.kv("funnel." + std::to_string(app) + ".IN2"));
}

TEST_F(AuditFunnel, PullAndRequestRefusals) {
    ongoing(std::nullopt);
    EXPECT_EQ(testsupport::errorOf<RefusalError>([&] { w().publishing().pullFunnel(app, std::nullopt, 60); }),
              "Lumen Photo Editor has no ongoing analytics report request in App Store Connect. Use \"Start "
              "Apple's "
              "daily reports\" in Settings once; Apple delivers the first reports a day or two later.");
    EXPECT_EQ(
        testsupport::errorOf<RefusalError>([&] { w().publishing().pullFunnel(4242, std::nullopt, 60); }),
        "No such app.");
    EXPECT_FALSE(w().publishing().analyticsRequested(app));

    fake.route("POST", "/v1/analyticsReportRequests", Answer{201, R"({"data":{"id":"NEW"}})"});
    EXPECT_EQ(w().publishing().startAnalyticsReports(app),
              "Requested for Lumen Photo Editor. Apple delivers the first reports in a day or two.");
    EXPECT_EQ(repo().settings.kv("analytics." + std::to_string(app) + ".ongoing"), "requested");
    ongoing("R9");
    fake.clearJournal();
    EXPECT_EQ(w().publishing().startAnalyticsReports(app),
              "Apple's daily reports are already running for Lumen Photo Editor.");
    for (const auto& line : fake.lines()) EXPECT_FALSE(line.starts_with("POST")) << line;
    EXPECT_EQ(repo().settings.kv("analytics." + std::to_string(app) + ".ongoing"), "R9");

    std::int64_t rival = addTrackedApp({"us"}, AppKind::competitor, "22");
    EXPECT_EQ(testsupport::errorOf<RefusalError>([&] { w().publishing().startAnalyticsReports(rival); }),
              "Reports can be requested only for your own apps.");
    EXPECT_EQ(analyticsRequestSentence("Tidy"),
              "Create an analytics report request for Tidy in App Store Connect");
}

TEST_F(AuditFunnel, ImportReplacesDaysUnlessANewerInstanceWroteThem) {
    Importers::funnelInstance(discovery("2025-01-10", 2), FunnelReport::discovery, "2025-01-11", repo(), app);
    Importers::funnelInstance(installs("2025-01-10", 1), FunnelReport::installs, "2025-01-11", repo(), app);
    EXPECT_EQ(count("SELECT COUNT(*) FROM funnel WHERE app_id=? AND impressions=10", {app}), 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM funnel WHERE app_id=? AND impressions=10 AND downloads=2", {app}),
              1);
    auto older = Importers::funnelInstance(discovery("2025-01-10", 1), FunnelReport::discovery, "2025-01-09",
                                           repo(), app);
    EXPECT_EQ(older.skipped, 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM funnel WHERE app_id=?", {app}), 2);
    // A newer instance without T1 leaves it with zeros, and it goes.
    auto newer = Importers::funnelInstance(discovery("2025-01-10", 1), FunnelReport::discovery, "2025-01-12",
                                           repo(), app);
    EXPECT_EQ(newer.rows, 1);
    EXPECT_EQ(newer.instruments, 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM funnel WHERE app_id=?", {app}), 1);
    EXPECT_EQ(FunnelReports::of("App Installation and Deletion"), FunnelReport::installs);
    EXPECT_EQ(FunnelReports::of("Engagement"), FunnelReport::discovery);
    EXPECT_EQ(FunnelReports::of("Crashes"), std::nullopt);

    // Inside the caller's transaction the import is a savepoint: its failure
    // leaves the caller's own writes in place.
    db().exec("CREATE TRIGGER no_src BEFORE INSERT ON funnel_src BEGIN SELECT RAISE(ABORT, 'full'); END");
    db().transaction([&] {
        repo().settings.setKV("outer", "kept");
        EXPECT_ANY_THROW(Importers::funnelInstance(discovery("2025-02-01", 1), FunnelReport::discovery,
                                                   "2025-02-02", repo(), app));
    });
    EXPECT_EQ(repo().settings.kv("outer"), "kept");
    EXPECT_EQ(count("SELECT COUNT(*) FROM funnel WHERE date='2025-02-01'"), 0);
}

TEST_F(AuditFunnel, SummaryAndRates) {
    for (const auto& [date, source, imp, pv, pva, dl] :
         std::vector<std::tuple<std::string, std::string, int, int, int, int>>{
             {"2026-12-15", "App Store search", 100, 20, 10, 5},
             {"2026-11-17", "App Store search", 50, 10, 4, 1},
             {"2026-11-16", "App Store search", 1000, 0, 0, 0},
             {"2027-01-02", "Web referrer", 0, 8, 0, 2},
             {"2026-12-01", "App Store browse", 7, 0, 0, 3}})
        repo().funnel.saveFunnel(app, date, "us", source, imp, pv, pva, dl);
    auto summary = w().publishing().funnelSummary(app, 28, std::nullopt);
    ASSERT_EQ(summary.size(), 3u);
    EXPECT_EQ(summary[0], (FunnelSummary{"App Store search", 150, 30, 14, 6}));
    EXPECT_DOUBLE_EQ(*summary[0].viewRate(), 14.0 / 150.0);
    EXPECT_EQ(summary[2].source, "Web referrer");
    EXPECT_FALSE(summary[2].viewRate());
    EXPECT_DOUBLE_EQ(*summary[2].conversion(), 0.25);
    EXPECT_FALSE(summary[1].conversion());
    EXPECT_TRUE(w().publishing().funnelSummary(app, 28, std::string("de")).empty());
    EXPECT_EQ(w().publishing().funnelSummary(app, 0, std::nullopt).size(), 2u);
}

}  // namespace
