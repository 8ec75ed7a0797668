// The --asc-read read-out against the loopback App Store Connect fake, which
// verifies every token: whole lines, and a refusal on a line of its own.
#include <gtest/gtest.h>

#include <sstream>

#include "FakeASC.h"
#include "quillmere/app/CommandModes.h"
#include "stillbrook/asc/ASCClient.h"

using asctest::Answer;
using asctest::listOf;
using asctest::resource;

namespace {

// Each test runs the read-out for app A1 and compares its exit status and printed text as one
// pair. SetUp answers the requests up to the analytics one, linked by id: A1 leads to version V1
// and its localization L1, and to app info I1 and its localization N1. A test then adds its own
// analytics answer, or signs with a different key so that the run is refused at once.
class AscRead : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so the key, the routes and the journal never
    // carry over from one test to the next.
    asctest::FakeASC fake{asctest::makeP256Key()};

    void SetUp() override {
        fake.route(
            "GET", "/v1/apps",
            Answer{200, listOf({resource("apps", "A1", {{"name", "Tally"}, {"primaryLocale", "en-US"}}),
                                resource("apps", "A2", {{"name", "Other"}, {"primaryLocale", "de-DE"}})})});
        fake.route("GET", "/v1/apps/A1/appStoreVersions",
                   Answer{200, listOf({resource("appStoreVersions", "V1",
                                                {{"versionString", "2.1"},
                                                 {"appVersionState", "PREPARE_FOR_SUBMISSION"}})})});
        // The keywords give the 13 in the expected text: 5 letters, the comma and 7 letters.
        fake.route("GET", "/v1/appStoreVersions/V1/appStoreVersionLocalizations",
                   Answer{200, listOf({resource("appStoreVersionLocalizations", "L1",
                                                {{"locale", "en-US"}, {"keywords", "habit,tracker"}})})});
        fake.route("GET", "/v1/apps/A1/appInfos",
                   Answer{200, listOf({resource("appInfos", "I1", {{"state", "READY_FOR_DISTRIBUTION"}})})});
        fake.route(
            "GET", "/v1/appInfos/I1/appInfoLocalizations",
            Answer{200,
                   listOf({resource("appInfoLocalizations", "N1",
                                    {{"locale", "en-US"}, {"name", "Tally"}, {"subtitle", "Habits"}})})});
    }

    // The key is a parameter so that a test can sign with one the fake does not hold.
    std::pair<int, std::string> readOut(const std::string& pem) {
        stillbrook::ASCClient client("issuer-1", "KEY123", pem, fake.transport(), false);
        std::ostringstream out;
        const int status = quillmere::CommandModes::ascReadOut(client, "A1", out);
        return {status, out.str()};
    }
};

// A2 appears only in the first line, because the read-out is asked for A1 alone.
const std::string head =
    "apps: 2 \u2014 Tally [en-US]; Other [de-DE]\n"
    "Tally versions: 2.1 PREPARE_FOR_SUBMISSION (editable)\n"
    "  en-US keywords (13): habit,tracker\n"
    "  en-US name: Tally \u00b7 subtitle: Habits\n";

}  // namespace

TEST_F(AscRead, AKeyThatMayReadEverythingPrintsTheWholeReadOut) {
    fake.route("GET", "/v1/apps/A1/analyticsReportRequests",
               Answer{200, listOf({resource("analyticsReportRequests", "R9", {{"accessType", "ONGOING"}})})});
    EXPECT_EQ(readOut(fake.key().pem), std::make_pair(0, head + "analytics ONGOING request: R9\n"));
    for (const auto& call : fake.journal()) EXPECT_TRUE(call.tokenOK) << call.line();
}

TEST_F(AscRead, ARefusalLandsOnALineOfItsOwnAfterTheWholeLines) {
    // The two raw literals join into one JSON body, with the title split across them.
    fake.route(
        "GET", "/v1/apps/A1/analyticsReportRequests",
        Answer{
            403,
            R"({"errors":[{"status":"403","code":"FORBIDDEN_ERROR","title":"This request is )"
            R"(forbidden for security reasons","detail":"The API key in use does not allow this request"}]})"});
    // The lines printed before the refusal stay, though the status is 1. The detail has no final
    // period in the body; the printed sentence ends with one.
    EXPECT_EQ(readOut(fake.key().pem),
              std::make_pair(
                  1, head + "ASC error: Access denied (HTTP 403): FORBIDDEN_ERROR \u2014 This request is "
                            "forbidden for security reasons \u2014 The API key in use does not allow this "
                            "request.\n"));
}

TEST_F(AscRead, AKeyTheServiceCannotVerifyIsRefusedByName) {
    // A second generated key does not match the fake's, so no line of the head is printed. The
    // std::string gives the pair the type readOut returns.
    EXPECT_EQ(readOut(asctest::makeP256Key().pem),
              std::make_pair(
                  1, std::string("ASC error: App Store Connect refused the key (HTTP 401). Check the key in "
                                 "Settings. NOT_AUTHORIZED \u2014 Authentication credentials are missing or "
                                 "invalid. \u2014 Provide a properly configured and signed bearer token, and "
                                 "make sure that it has not expired.\n")));
}
