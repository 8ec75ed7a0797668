/*
 * Runs ASCClient against a fake App Store Connect that answers from routes set by each test and
 * keeps a journal of the requests it received. A test sets its routes, calls the client, and then
 * checks both what came back and what was sent; for a refusal, an empty journal shows that nothing
 * left the client. One test uses the real CurlTransport instead, to see how a host that is down is
 * reported. The tests at the end take the gzip unpacker alone, which segment downloads depend on.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "Errors.h"
#include "FakeASC.h"
#include "Gzip.h"
#include "stillbrook/asc/ASCClient.h"
#include "stillbrook/asc/Gzip.h"
#include "stillbrook/model/Clock.h"
#include "stillbrook/model/PlainError.h"
#include "stillbrook/store/HTTP.h"
#include "stillbrook/store/Hosts.h"

using namespace stillbrook;
using asctest::Answer;
using asctest::listOf;
using asctest::resource;
using testsupport::errorOf;

namespace {

// The two clients share key and transport and differ only in the last argument, which permits
// writes. fake has to be declared first: members are initialised in order of declaration, and both
// clients take their key and transport from it.
class ClientTest : public ::testing::Test {
protected:
    asctest::FakeASC fake{asctest::makeP256Key()};
    ASCClient reader{"issuer-1", "KEY123", fake.key().pem, fake.transport(), false};
    ASCClient writer{"issuer-1", "KEY123", fake.key().pem, fake.transport(), true};

    // An empty journal passes too, so this says something only after a test has made requests.
    void expectAllSigned() {
        for (const auto& call : fake.journal()) EXPECT_TRUE(call.tokenOK) << call.line();
    }
};

// Ids run from from to from + count - 1, so consecutive pages can be built without a gap or an
// overlap.
std::vector<nlohmann::json> apps(int from, int count) {
    std::vector<nlohmann::json> out;
    for (int i = from; i < from + count; ++i)
        out.push_back(
            resource("apps", std::to_string(i), {{"name", "App " + std::to_string(i)}, {"bundleId", "b"}}));
    return out;
}

}  // namespace

// Three pages of 200, 200 and 50 apps make 450. The order of the parameters in the next links
// differs from what the client builds itself, so a link that was taken apart and put together
// again would show in the journal.
TEST_F(ClientTest, AppsFollowNextLinksAsWrittenAndEveryRequestIsSigned) {
    const std::string page2 = fake.base() + "/v1/apps?cursor=Mg&limit=200&fields%5Bapps%5D=name";
    const std::string page3 = fake.base() + "/v1/apps?cursor=Mw&limit=200";
    // The three pages share one path, so the handler tells them apart by the cursor in the query.
    // The first request has none and falls through to the last line.
    fake.route("GET", "/v1/apps", [&](const asctest::Call& call) -> Answer {
        if (call.query.find("cursor=Mw") != std::string::npos) return {200, listOf(apps(400, 50))};
        if (call.query.find("cursor=Mg") != std::string::npos) return {200, listOf(apps(200, 200), page3)};
        return {200, listOf(apps(0, 200), page2)};
    });
    const auto all = reader.apps();
    ASSERT_EQ(all.size(), 450u);
    EXPECT_EQ(all[0].id, "0");
    EXPECT_EQ(all[449].name, "App 449");
    // The fake resources carry no primaryLocale, so this is the client's fallback.
    EXPECT_EQ(all[0].primaryLocale, "en-US");
    const auto calls = fake.journal();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].query, "fields%5Bapps%5D=name%2CbundleId%2CprimaryLocale%2Csku&limit=200");
    EXPECT_EQ(calls[1].query, "cursor=Mg&limit=200&fields%5Bapps%5D=name");  // untouched
    EXPECT_EQ(calls[2].query, "cursor=Mw&limit=200");
    expectAllSigned();
}

// A next link is followed only if it leads to the API's own scheme, host and port. The cases are a
// foreign host, the right port over plain http, the right host at another port, and user info
// placed before the right host. HTTP 0 marks a refusal by the client itself.
TEST_F(ClientTest, NextLinksOffTheApiHostOrPlainWebAreNeverFollowed) {
    for (const std::string& next :
         {std::string("https://evil.example/v1/apps?cursor=x"),
          "http://127.0.0.1:" + fake.base().substr(fake.base().rfind(':') + 1) + "/v1/apps",
          std::string("https://127.0.0.1:1/v1/apps"),
          std::string("https://user@") + fake.base().substr(8) + "/v1/apps"}) {
        // The journal is cleared in each round, so the expected size of 1 is this round's first
        // page and shows that the bad link was not requested.
        fake.clearJournal();
        fake.route("GET", "/v1/apps", Answer{200, listOf(apps(0, 1), next)});
        const std::string error = errorOf<HTTPError>([&] { reader.apps(); });
        EXPECT_TRUE(error.starts_with("HTTP 0: App Store Connect sent an address")) << next << " " << error;
        EXPECT_EQ(fake.journal().size(), 1u) << next;
    }
}

// Each page points to another one, so only the client's own limit ends the loop. It makes maxPages
// requests and then throws; the apps read so far are given up rather than returned as if the list
// were complete.
TEST_F(ClientTest, PagingThatNeverEndsIsBounded) {
    fake.route("GET", "/v1/apps", [&](const asctest::Call&) {
        return Answer{200, listOf(apps(0, 1), fake.base() + "/v1/apps?cursor=again")};
    });
    EXPECT_EQ(errorOf<HTTPError>([&] { reader.apps(); }),
              "HTTP 0: App Store Connect kept sending more pages of apps; nothing was read.");
    EXPECT_EQ(fake.journal().size(), static_cast<std::size_t>(ASCClient::maxPages));
}

// Methods of the client that write and the general call pass the same check, which comes before
// signing and sending.
TEST_F(ClientTest, ReadOnlyClientRefusesWritesBeforeSigningOrSending) {
    const std::string refused =
        "HTTP 0: Write refused: POST /v1/appStoreVersions needs the confirmed publish path";
    EXPECT_EQ(errorOf<HTTPError>([&] { reader.createVersion("1", "2.0"); }), refused);
    // Only the exact spelling "GET" counts as reading, so lower-case "get" is treated as a write
    // and refused.
    EXPECT_EQ(errorOf<HTTPError>([&] { reader.call("get", "/v1/apps"); }),
              "HTTP 0: Write refused: get /v1/apps needs the confirmed publish path");
    EXPECT_THROW(reader.patchVersionLocalization("L1", {{"keywords", "a"}}), HTTPError);
    EXPECT_THROW(reader.createVersionLocalization("V1", "de-DE", {}), HTTPError);
    EXPECT_THROW(reader.patchAppInfoLocalization("I1", {}), HTTPError);
    EXPECT_THROW(reader.createAppInfoLocalization("A1", "de-DE", {}), HTTPError);
    EXPECT_THROW(reader.createOngoingReportRequest("1"), HTTPError);
    EXPECT_TRUE(fake.journal().empty());
}

// The client is allowed to write, so the refusal can only come from the null transport. Reads,
// writes and downloads must give the same sentence.
TEST_F(ClientTest, AClientWithoutATransportRefusesEveryRequestWithItsSentence) {
    const ASCClient lone{"issuer-1", "KEY123", fake.key().pem, nullptr, true};
    const std::string sentence = "Tessarine cannot reach App Store Connect from here. Nothing was sent.";
    const std::vector<std::pair<const char*, std::function<void()>>> requests = {
        {"apps", [&] { lone.apps(); }},
        {"versions", [&] { lone.versions("A1"); }},
        {"appInfos", [&] { lone.appInfos("A1"); }},
        {"patch",
         [&] {
             lone.patchVersionLocalization("L1", {{"keywords", "a"}});
         }},
        {"download", [&] { lone.download(fake.base() + "/segment.gz"); }},
    };
    for (const auto& [name, request] : requests) {
        // The name is added to any failure below, since the loop runs the same checks for each
        // request.
        SCOPED_TRACE(name);
        // The error is caught by hand because both its status and its plain sentence are checked.
        try {
            request();
            ADD_FAILURE() << "no refusal";
        } catch (const HTTPError& error) {
            EXPECT_EQ(error.status(), 0);
            EXPECT_EQ(PlainError::describe(error), sentence);
        }
    }
    EXPECT_TRUE(fake.journal().empty());
}

// A successful answer that is not a JSON object, be it empty, a list or plain text, becomes an
// empty object. A failed one gives title and detail from the error document. If there are no error
// entries the raw body is used, cut to 400 characters: the page here is 6 + 500 + 7 = 513 long. An
// entry with neither title nor detail leaves the text after the status empty.
TEST_F(ClientTest, AnswersBecomeObjectsOrPlainErrors) {
    struct Case {
        Answer answer;
        std::string error;  // empty: succeeds with an empty object
    };
    const std::string html = "<html>" + std::string(500, 'x') + "</html>";
    const Case cases[] = {
        {{204, ""}, ""},
        {{200, "[1,2]"}, ""},
        {{200, "not json"}, ""},
        {{409, R"({"errors":[{"title":"Name taken","detail":"Used by DIFFERENT_ACCOUNT","code":7}]})"},
         "HTTP 409: Name taken \u2014 Used by DIFFERENT_ACCOUNT"},
        {{500, html, "text/html"}, "HTTP 500: " + html.substr(0, 400)},
        {{404, R"({"errors":[]})"}, "HTTP 404: {\"errors\":[]}"},
        {{403, R"({"errors":[{"status":"403"}]})"}, "HTTP 403: "},
    };
    for (const auto& c : cases) {
        // Setting the route again replaces the answer of the round before.
        fake.route("GET", "/v1/apps/1/appInfos", c.answer);
        if (c.error.empty())
            EXPECT_EQ(reader.call("GET", "/v1/apps/1/appInfos"), nlohmann::json::object()) << c.answer.body;
        else
            EXPECT_EQ(errorOf<HTTPError>([&] { reader.call("GET", "/v1/apps/1/appInfos"); }), c.error);
    }
}

// These sentences are what the user reads: advice that depends on the status first, then the
// service's own code, title and detail. A full stop is added only where the text lacks one, as
// with the 403 title; the 429 title brings its own and does not get a second.
TEST_F(ClientTest, RefusalsNameAppStoreConnectThenGiveItsCodeTitleAndDetail) {
    struct Case {
        Answer answer;
        std::string sentence;
    };
    const std::string html = "<html><body>Service Unavailable</body></html>";
    const Case cases[] = {
        {asctest::notAuthorized(),
         "App Store Connect refused the key (HTTP 401). Check the key in Settings. NOT_AUTHORIZED \u2014 "
         "Authentication credentials are missing or invalid. \u2014 Provide a properly configured and signed "
         "bearer "
         "token, and make sure that it has not expired."},
        {{429,
          R"({"errors":[{"code":"RATE_LIMIT_EXCEEDED","title":"The request rate limit has been reached."}]})"},
         "App Store Connect is limiting us (HTTP 429). Try again in a few minutes. RATE_LIMIT_EXCEEDED "
         "\u2014 The "
         "request rate limit has been reached."},
        {{500, R"({"errors":[{"code":"UNEXPECTED_ERROR","title":"An unexpected error occurred."}]})"},
         "App Store Connect had a server error (HTTP 500). Try again later. UNEXPECTED_ERROR \u2014 An "
         "unexpected "
         "error occurred."},
        // A page that is not the API's error document adds nothing to the sentence.
        {{503, html, "text/html"}, "App Store Connect had a server error (HTTP 503). Try again later."},
        {{403,
          R"({"errors":[{"code":"FORBIDDEN_ERROR","title":"This request is forbidden for security reasons"}]})"},
         "Access denied (HTTP 403): FORBIDDEN_ERROR \u2014 This request is forbidden for security reasons."},
    };
    for (const auto& c : cases) {
        fake.route("GET", "/v1/apps", c.answer);
        try {
            reader.apps();
            ADD_FAILURE() << "no error for " << c.answer.status;
        } catch (const ASCError& error) {
            // The status stays available on the error beside the sentence, so callers can tell
            // failures apart without reading text.
            EXPECT_EQ(error.status(), c.answer.status);
            EXPECT_EQ(PlainError::describe(error), c.sentence);
        }
    }
}

TEST_F(ClientTest, TheServiceRefusesAKeyItCannotVerify) {
    // Issuer and key id are the known ones and only the private key differs, so it is the
    // signature that fails to verify.
    ASCClient stranger{"issuer-1", "KEY123", asctest::makeP256Key().pem, fake.transport(), false};
    fake.route("GET", "/v1/apps", Answer{200, listOf(apps(0, 1))});
    EXPECT_THAT(
        PlainError::describe([&]() -> std::exception_ptr {
            // describe takes an exception_ptr here, so the lambda catches whatever is thrown and
            // hands it on. A null pointer would mean that nothing was thrown.
            try {
                stranger.apps();
            } catch (...) {
                return std::current_exception();
            }
            return nullptr;
        }()),
        testing::StartsWith("App Store Connect refused the key (HTTP 401). Check the key in Settings. "
                            "NOT_AUTHORIZED"));
    // The same route answers the client with the right key, so the refusal above came from the key
    // and not from the route.
    EXPECT_EQ(reader.apps().size(), 1u);
}

// Token times must not follow Clock::fixedNow. A token stamped 2020 would have expired long ago
// and one stamped 2099 would not be valid yet, so the service would refuse both.
TEST_F(ClientTest, TokensAreSignedWithTheRealClockWhenTheClockIsFrozen) {
    // The destructor gives the clock back even when the test is left early or by an exception.
    struct Restore {
        ~Restore() { Clock::fixedNow.reset(); }
    } restore;
    fake.route("GET", "/v1/apps", Answer{200, listOf(apps(0, 1))});
    for (const char* frozen : {"2020-01-01T00:00:00Z", "2099-01-01T00:00:00Z"}) {
        Clock::fixedNow = Clock::parseISO(frozen);
        EXPECT_EQ(reader.apps().size(), 1u) << frozen;
    }
    expectAllSigned();
}

// Dots are not percent-encoded, so encoding cannot keep such an id inside its segment:
// /v1/apps/../appStoreVersions would resolve to /v1/appStoreVersions. An empty id would leave its
// segment out. Reads and writes are both checked before anything is sent.
TEST_F(ClientTest, IdsThatWouldStepOutOfTheirSegmentAreRefusedBeforeSending) {
    for (const std::string id : {"", ".", ".."}) {
        EXPECT_EQ(
            errorOf<HTTPError>([&] { reader.versions(id); }),
            "HTTP 0: App Store Connect id \"" + id + "\" cannot be used in an address; nothing was sent.");
        EXPECT_THROW(reader.ongoingReportRequest(id), HTTPError);
        EXPECT_THROW(writer.patchVersionLocalization(id, {{"keywords", "a"}}), HTTPError);
    }
    EXPECT_TRUE(fake.journal().empty());
    // Dots inside an id are plain characters.
    fake.route("GET", "/v1/apps/.../appStoreVersions", Answer{200, listOf({})});
    EXPECT_TRUE(reader.versions("...").empty());
    EXPECT_EQ(fake.lines(), std::vector<std::string>{"GET /v1/apps/.../appStoreVersions"});
}

TEST_F(ClientTest, ListingReadsUseFallbacksAndKeepEachKindsFields) {
    // The second version carries both state fields, and appVersionState wins over appStoreState.
    // The first has only the older field and no platform, so it falls back to that field and to
    // IOS. The third has no id and no attributes; it is kept with empty texts rather than dropped.
    fake.route("GET", "/v1/apps/A%2F1/appStoreVersions",
               Answer{200, listOf({resource("appStoreVersions", "V1",
                                            {{"versionString", "2.3"}, {"appStoreState", "READY_FOR_SALE"}}),
                                   resource("appStoreVersions", "V2",
                                            {{"versionString", "2.4"},
                                             {"appVersionState", "PREPARE_FOR_SUBMISSION"},
                                             {"appStoreState", "READY_FOR_SALE"},
                                             {"platform", "MAC_OS"}}),
                                   nlohmann::json{{"type", "appStoreVersions"}}})});
    const auto versions = reader.versions("A/1");  // the id cannot break out of its path segment
    ASSERT_EQ(versions.size(), 3u);
    EXPECT_EQ(versions[0], (ASCVersion{"V1", "2.3", "READY_FOR_SALE", "IOS", std::nullopt}));
    EXPECT_EQ(versions[1].state, "PREPARE_FOR_SUBMISSION");
    EXPECT_EQ(versions[1].platform, "MAC_OS");
    EXPECT_TRUE(versions[1].editable());
    EXPECT_TRUE(versions[0].live());
    EXPECT_EQ(versions[2], (ASCVersion{"", "", "", "IOS", std::nullopt}));
    // The query asks for iOS versions, yet the client does not filter the answer again: the MAC_OS
    // version above is kept.
    EXPECT_EQ(fake.journal().back().query, "filter%5Bplatform%5D=IOS&limit=200");

    // One resource with the fields of both kinds of localization serves both reads. Each read must
    // take only its own kind's fields, so that a name does not turn up in a version's listing, nor
    // keywords in an app info.
    const nlohmann::json both = {{"locale", "de-DE"}, {"name", "N"}, {"keywords", "k"}, {"subtitle", "S"}};
    fake.route("GET", "/v1/appStoreVersions/V2/appStoreVersionLocalizations",
               Answer{200, listOf({resource("x", "L1", both)})});
    fake.route("GET", "/v1/appInfos/I1/appInfoLocalizations",
               Answer{200, listOf({resource("x", "L2", both)})});
    const auto version = reader.versionLocalizations("V2").at(0);
    EXPECT_EQ(version.keywords, "k");
    EXPECT_FALSE(version.name || version.subtitle || version.privacyPolicyUrl);
    const auto info = reader.appInfoLocalizations("I1").at(0);
    EXPECT_EQ(info.name, "N");
    EXPECT_FALSE(info.keywords || info.description || info.whatsNew);

    // The second entry has a number where a text is expected. It is treated as missing, and state
    // is used in its place.
    fake.route("GET", "/v1/apps/A1/appInfos",
               Answer{200, listOf({resource("appInfos", "I1", {{"state", "READY_FOR_DISTRIBUTION"}}),
                                   resource("appInfos", "I2",
                                            {{"appStoreState", 5}, {"state", "PREPARE_FOR_SUBMISSION"}})})});
    EXPECT_EQ(reader.appInfos("A1"), (std::vector<ASCClient::AppInfo>{{"I1", "READY_FOR_DISTRIBUTION"},
                                                                      {"I2", "PREPARE_FOR_SUBMISSION"}}));
    expectAllSigned();
}

// Bodies are parsed before they are compared, so key order and white space do not matter, but an
// extra or missing field does.
TEST_F(ClientTest, WritesSendExactlyTheDocumentsAndNothingElse) {
    fake.route("POST", "/v1/appStoreVersions",
               Answer{201, R"({"data":{"id":"NEWV","attributes":{"appStoreState":"READY_FOR_SALE"}}})"});
    fake.route("POST", "/v1/appStoreVersionLocalizations", Answer{201, "{}"});
    fake.route("PATCH", "/v1/appInfoLocalizations/L9", Answer{200, "{}"});
    // Only the id is taken from the answer. The version string is the one asked for, and the state
    // is that of a new version although the answer says READY_FOR_SALE.
    EXPECT_EQ(writer.createVersion("A1", "2.5"),
              (ASCVersion{"NEWV", "2.5", "PREPARE_FOR_SUBMISSION", "IOS", std::nullopt}));
    // The locale argument wins over a "locale" among the fields, so "xx" must not reach the
    // service.
    writer.createVersionLocalization("NEWV", "fr-FR", {{"locale", "xx"}, {"keywords", "a,b"}});
    writer.patchAppInfoLocalization("L9", {{"name", "Snap"}});
    const auto calls = fake.journal();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(nlohmann::json::parse(calls[0].body),
              nlohmann::json::parse(
                  R"({"data":{"type":"appStoreVersions","attributes":{"platform":"IOS","versionString":"2.5"},
                 "relationships":{"app":{"data":{"type":"apps","id":"A1"}}}}})"));
    EXPECT_EQ(nlohmann::json::parse(calls[1].body)["data"]["attributes"],
              (nlohmann::json{{"locale", "fr-FR"}, {"keywords", "a,b"}}));
    EXPECT_EQ(nlohmann::json::parse(calls[2].body),
              nlohmann::json::parse(
                  R"({"data":{"type":"appInfoLocalizations","id":"L9","attributes":{"name":"Snap"}}})"));
    expectAllSigned();
}

// ---- analytics

TEST_F(ClientTest, OngoingRequestIsTheFirstActiveOne) {
    struct Case {
        std::vector<nlohmann::json> requests;
        std::optional<std::string> id;
    };
    auto req = [](nlohmann::json id, nlohmann::json attributes) {
        return nlohmann::json{{"type", "analyticsReportRequests"}, {"id", id}, {"attributes", attributes}};
    };
    const Case cases[] = {
        {{req("R1", {{"accessType", "ONGOING"}, {"stoppedDueToInactivity", true}}),
          req("R2", {{"accessType", "ONGOING"}})},
         "R2"},
        {{req("R1", {{"accessType", "ONGOING"}, {"stoppedDueToInactivity", "true"}})}, "R1"},
        {{req("R0", {{"accessType", "ONE_TIME_SNAPSHOT"}}), req(5, {{"accessType", "ONGOING"}}),
          req("R3", {{"accessType", "ONGOING"}})},
         std::nullopt},
        {{}, std::nullopt},
    };
    for (const auto& c : cases) {
        fake.route("GET", "/v1/apps/A1/analyticsReportRequests", Answer{200, listOf(c.requests)});
        EXPECT_EQ(reader.ongoingReportRequest("A1"), c.id);
    }
    EXPECT_EQ(fake.journal().back().query, "filter%5BaccessType%5D=ONGOING&limit=50");
}

// Walks the chain from request to report to instance to segment, each step using an id from the
// one before. A report without a name or an instance without a date is kept with an empty text,
// but a segment without a text url is dropped, as there is nothing to fetch.
TEST_F(ClientTest, ReportsInstancesAndSegmentsReadEveryResourceTheirWay) {
    fake.route("POST", "/v1/analyticsReportRequests", Answer{201, R"({"data":{"id":"RQ"}})"});
    fake.route("GET", "/v1/analyticsReportRequests/RQ/reports",
               Answer{200, listOf({resource("r", "RP1", {{"name", "App Store Discovery and Engagement"}}),
                                   nlohmann::json{{"id", "RP2"}}})});
    fake.route("GET", "/v1/analyticsReports/RP1/instances",
               Answer{200, listOf({resource("i", "IN1", {{"processingDate", "2026-01-02"}}),
                                   resource("i", "IN2", {})})});
    fake.route("GET", "/v1/analyticsReportInstances/IN1/segments",
               Answer{200, listOf({resource("s", "S1", {{"url", fake.base() + "/files/s1"}}),
                                   resource("s", "S2", {{"url", 7}}), resource("s", "S3", {})})});
    // Creating the request is a write and needs the writer; the reads after it go through the
    // reader.
    EXPECT_EQ(writer.createOngoingReportRequest("A1"), "RQ");
    EXPECT_EQ(nlohmann::json::parse(fake.journal().back().body),
              nlohmann::json::parse(
                  R"({"data":{"type":"analyticsReportRequests","attributes":{"accessType":"ONGOING"},
                 "relationships":{"app":{"data":{"type":"apps","id":"A1"}}}}})"));
    using Pairs = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(reader.reports("RQ"), (Pairs{{"RP1", "App Store Discovery and Engagement"}, {"RP2", ""}}));
    EXPECT_EQ(reader.instances("RP1"), (Pairs{{"IN1", "2026-01-02"}, {"IN2", ""}}));
    EXPECT_EQ(reader.segmentURLs("IN1"), std::vector<std::string>{fake.base() + "/files/s1"});
    const auto lines = fake.lines();
    EXPECT_EQ(lines, (std::vector<std::string>{"POST /v1/analyticsReportRequests",
                                               "GET /v1/analyticsReportRequests/RQ/reports",
                                               "GET /v1/analyticsReports/RP1/instances",
                                               "GET /v1/analyticsReportInstances/IN1/segments"}));
    EXPECT_EQ(fake.journal()[1].query, "filter%5Bcategory%5D=APP_STORE_ENGAGEMENT%2CAPP_USAGE&limit=200");
    EXPECT_EQ(fake.journal()[2].query, "filter%5Bgranularity%5D=DAILY&limit=60");
    expectAllSigned();
}

// Whether to unpack is decided by the first bytes, not by the content type. Two bytes are too few
// to be taken for gzip, so they come back unchanged. Status 206 is an error although it is a
// success code, because only part of the report would arrive.
TEST_F(ClientTest, SegmentDownloadsUnpackGzipAndSendNoToken) {
    const std::string report = "Date\tEvent\tCounts\n2026-01-02\tImpression\t12\n";
    fake.route("GET", "/files/gz", Answer{200, testsupport::gzip(report), "application/octet-stream"});
    fake.route("GET", "/files/plain", Answer{200, report, "text/plain"});
    fake.route("GET", "/files/short", Answer{200, "\x1f\x8b", "application/octet-stream"});
    fake.route("GET", "/files/partial", Answer{206, "x"});
    EXPECT_EQ(reader.download(fake.base() + "/files/gz"), report);
    EXPECT_EQ(reader.download(fake.base() + "/files/plain"), report);
    EXPECT_EQ(reader.download(fake.base() + "/files/short"), "\x1f\x8b");
    EXPECT_EQ(errorOf<HTTPError>([&] { reader.download(fake.base() + "/files/partial"); }),
              "HTTP 206: segment download");
    // Segment links carry no Authorization header, unlike the calls to the API.
    for (const auto& call : fake.journal()) EXPECT_TRUE(call.authorization.empty());
    fake.clearJournal();
    for (const std::string& link :
         {std::string("http://127.0.0.1/files/gz"), std::string("HTTPS://127.0.0.1/x"),
          std::string("127.0.0.1/files/gz"), std::string("https://bad host/x")})
        EXPECT_EQ(errorOf<HTTPError>([&] { reader.download(link); }),
                  "HTTP 0: Apple sent a report link that is not a web address");
    EXPECT_TRUE(fake.journal().empty());
}

namespace {

// A loopback port held bound but never listening: a connection to it is
// refused, as by a host whose service is down. Held for the test's length,
// so that nothing else takes it meanwhile.
class DownPort {
public:
    // The port is left at 0, so the system picks a free one, and getsockname then reads back which
    // it was. There is no listen call, and that is what makes a connection fail at once.
    DownPort() : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        // getsockname reads this as the size of the buffer and writes the real size back, so it
        // must be set beforehand.
        socklen_t length = sizeof address;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
    }
    // Closing the socket frees the port, so the object has to outlive the requests that expect a
    // refusal.
    ~DownPort() { ::close(fd_); }
    // A copy would close the same descriptor a second time, so copying is ruled out.
    DownPort(const DownPort&) = delete;
    DownPort& operator=(const DownPort&) = delete;
    std::string base() const { return "https://127.0.0.1:" + std::to_string(port_); }

private:
    int fd_;
    int port_ = 0;
};

// The plain sentence of what the call throws, or "(no error)".
std::string sentenceOf(const std::function<void()>& call) {
    // Catches by std::exception, so a failure of an unexpected kind still gives a sentence to
    // compare instead of ending the test.
    try {
        call();
    } catch (const std::exception& error) {
        return PlainError::describe(error);
    }
    return "(no error)";
}

}  // namespace

TEST_F(ClientTest, AHostThatIsDownIsNamedAsTheServiceNotAsALostInternet) {
    // The real network library, over real TLS to the reachable host.
    auto curl = std::make_shared<CurlTransport>(10);
    // The fake's certificate is not signed by a public authority, so curl must be told to accept
    // its authority or the connection fails during the TLS handshake.
    curl->trustOnly(fake.caFile());
    const ASCClient client{"issuer-1", "KEY123", fake.key().pem, curl, false};
    DownPort down;
    fake.route("GET", "/v1/apps", Answer{200, listOf(apps(0, 1))});
    fake.route("GET", "/files/plain", Answer{200, "report", "text/plain"});
    // These two calls show that certificate, key and routes work, so the failures below can only
    // come from the closed port.
    ASSERT_EQ(client.apps().size(), 1u);
    ASSERT_EQ(client.download(fake.base() + "/files/plain"), "report");

    const std::string unreached =
        "Could not reach App Store Connect (127.0.0.1). Nothing was changed; try again in a few minutes.";
    // The reports' host down while the API answers.
    EXPECT_EQ(sentenceOf([&] { client.download(down.base() + "/files/plain"); }), unreached);
    // The API's host down while another answers.
    Hosts table = Hosts::current();
    table.appStoreConnect = down.base();
    {
        // The changed table holds until the end of this block. The client was made before it, yet
        // its request goes to the closed port, so the API's address is looked up for each request
        // and not kept from construction.
        ScopedHosts hosts(table);
        try {
            client.apps();
            ADD_FAILURE() << "no failure";
        } catch (const TransportError& error) {
            // Still a transport failure to whoever sorts failures by kind.
            EXPECT_EQ(error.code(), TransportError::Code::cannotConnectToHost);
            EXPECT_EQ(PlainError::describe(error), unreached);
        }
    }
    // With the block left, a download from the reachable host still works: the failure left
    // nothing behind in the client.
    EXPECT_EQ(client.download(fake.base() + "/files/plain"), "report");
}

// ---- gzip

TEST(Gzip, MembersUnpackAndBrokenOnesSayWhy) {
    // The long run of one letter packs into far fewer bytes than it unpacks to, so the output has
    // to grow well beyond the size of the input.
    const std::string text = "Date\tEvent\n" + std::string(5000, 'a');
    const std::string good = testsupport::gzip(text);
    // Puts optional header fields after the fixed 10 bytes and sets the flag byte at index 3 that
    // announces them. The packed data itself stays untouched, so unpacking must give the same
    // text.
    auto with = [&good](unsigned char flags, const std::string& between) {
        std::string g = good.substr(0, 10) + between + good.substr(10);
        g[3] = static_cast<char>(flags);
        return g;
    };
    EXPECT_EQ(Gzip::decompress(good), text);
    // Name and comment each end in a zero byte: 9 + 8 = 17 characters. The length has to be given,
    // because a string made from the bare literal would stop at the first zero.
    EXPECT_EQ(Gzip::decompress(with(0x08 | 0x10, std::string("name.tsv\0comment\0", 17))), text);
    // The extra field starts with its length as two bytes, low byte first, so 3 is followed by
    // xyz.
    EXPECT_EQ(Gzip::decompress(with(0x04, std::string("\x03\x00xyz", 5))), text);
    // The two bytes of the header checksum are skipped without being compared.
    EXPECT_EQ(Gzip::decompress(with(0x02, "\xab\xcd")), text);

    struct Case {
        std::string data, error;
    };
    // In order: 10 bytes are too short for a member; the method byte is 7 where 8 is required; an
    // extra field's length leaves too little room for the 8-byte trailer; a name has no closing
    // zero byte; a member with empty content is refused as well; and the packed data is
    // overwritten with 0xff, which starts a block of an invalid type while header and trailer stay
    // intact.
    const Case cases[] = {
        {std::string("\x1f\x8b\x08", 3) + std::string(7, '\0'), "not gzip"},
        {"\x1f\x8b\x07" + good.substr(3), "not gzip"},
        {std::string("\x1f\x8b\x08\x04", 4) + std::string(15, '\0'), "gzip header runs past the data"},
        {with(0x08, std::string(good.size(), 'n')).substr(0, 10) + std::string(30, 'n'),
         "gzip header runs past the data"},
        {testsupport::gzip(""), "gzip decode failed"},
        {good.substr(0, 10) + std::string(20, '\xff') + good.substr(good.size() - 8), "gzip decode failed"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(testsupport::errorOf<GzipError>([&] { Gzip::decompress(c.data); }), c.error);
}

// The limit itself is not allowed: 300000 bytes pass with a limit of 300001 and fail with 300000.
TEST(Gzip, AGivenLimitCapsTheUnpackedSize) {
    const std::string text(300000, 'z');
    const std::string packed = testsupport::gzip(text);
    EXPECT_EQ(Gzip::decompress(packed, 300001), text);
    EXPECT_EQ(testsupport::errorOf<GzipError>([&] { Gzip::decompress(packed, 300000); }), "gzip too large");
    EXPECT_EQ(testsupport::errorOf<GzipError>([&] { Gzip::decompress(packed, 1000); }), "gzip too large");
}

// The last four bytes of a member hold the unpacked size, low byte first. They are only the
// sender's claim.
TEST(Gzip, ALyingSizeFieldNeitherCutsTheOutputNorAsksForMoreThanTheCeiling) {
    const std::string text(300000, 'z');  // expands far more than fourfold
    std::string small = testsupport::gzip(text);
    // The field now says 1 byte, but the whole text must still come out, so the size is a hint for
    // the buffer and not its end.
    small.replace(small.size() - 4, 4, std::string("\x01\x00\x00\x00", 4));
    EXPECT_EQ(Gzip::decompress(small), text);
    std::string huge = testsupport::gzip(text);
    huge.replace(huge.size() - 4, 4, std::string("\xff\xff\xff\xff", 4));  // claims 4 GiB
    // The claim alone is enough for the refusal: the data would unpack to just 300000 bytes, which
    // passes in the case above.
    EXPECT_EQ(testsupport::errorOf<GzipError>([&] { Gzip::decompress(huge); }), "gzip too large");
    // The check needs three bytes, the two-byte mark and the method, which is why the two-byte
    // download above came back as it was.
    EXPECT_TRUE(Gzip::isGzip("\x1f\x8b\x08"));
    EXPECT_FALSE(Gzip::isGzip("\x1f\x8b"));
}
