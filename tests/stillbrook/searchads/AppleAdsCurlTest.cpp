// The Search Ads API client through its curl transport: the system's real
// curl against a loopback HTTPS stand-in of the token endpoint and the API,
// and a recording stand-in for curl that shows what the child is given and
// how its failures read.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "Errors.h"
#include "FakeASC.h"
#include "FakeSearchAds.h"
#include "TempDir.h"
#include "stillbrook/asc/JWT.h"
#include "stillbrook/platform/ProcessError.h"
#include "stillbrook/searchads/AppleAds.h"
#include "stillbrook/store/StoreError.h"
#include "stillbrook/store/TimeSource.h"

namespace {

using namespace stillbrook;
using adstest::Answer;
using adstest::FakeSearchAds;
using adstest::Request;
using testsupport::errorOf;

// The four values differ so that each can be recognised where it lands: the first two as the sub
// and iss claims, the third as kid in the token header, the last in the X-AP-Context header.
const AppleAdsCredentials account{"SEARCHADS.client-1", "SEARCHADS.team-1", "KEY42", "5551234"};

// Member order matters. The fake server comes first because the hosts and the curl setup are taken
// from it, and since members are destroyed in reverse, both overrides end before the server does.
class AppleAdsCurlTest : public ::testing::Test {
protected:
    FakeSearchAds fake;
    ScopedHosts hosts{fake.hosts()};
    AppleAds::ScopedCurlSetup curl{fake.curlSetup()};
    asctest::TestKey key = asctest::makeP256Key();
    // Passed to chart in place of a real clock, so that its retry waits can be read back through
    // sleeps().
    FakeTime time{std::chrono::system_clock::now()};
};

TEST_F(AppleAdsCurlTest, TokenRequestSignsTheClientSecretAndSendsTheForm) {
    EXPECT_EQ(AppleAds::accessToken(account, key.pem), "token-1");
    auto requests = fake.requests("/auth/oauth2/token");
    ASSERT_EQ(requests.size(), 1u);
    Request r = requests[0];
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.headers["Content-Type"], "application/x-www-form-urlencoded");
    // The client secret is generated anew and cannot be compared as text. The test fixes what
    // stands before and after it and cuts it out from between.
    const std::string prefix = "grant_type=client_credentials&client_id=SEARCHADS.client-1&client_secret=";
    ASSERT_EQ(r.body.rfind(prefix, 0), 0u) << r.body;
    const std::string suffix = "&scope=searchadsorg";
    // Guards the subtraction below: the sizes are unsigned, so a body shorter than prefix and
    // suffix together would wrap round to a huge length.
    ASSERT_GT(r.body.size(), prefix.size() + suffix.size());
    EXPECT_EQ(r.body.substr(r.body.size() - suffix.size()), suffix);
    const std::string secret = r.body.substr(prefix.size(), r.body.size() - prefix.size() - suffix.size());
    // Verifying with the public half shows that the secret was signed with the key passed in; the
    // claims are checked only after that.
    EXPECT_TRUE(asctest::verifies(secret, key.publicPem));
    const auto claims = asctest::tokenPart(secret, 1);
    EXPECT_EQ(claims["sub"], account.clientId);
    EXPECT_EQ(claims["iss"], account.teamId);
    EXPECT_EQ(claims["aud"], fake.base());
    // JWT times are in seconds, so the secret is valid for 12960000 / 86400 = 150 days.
    EXPECT_EQ(claims["exp"].get<long long>() - claims["iat"].get<long long>(), 12960000);
    EXPECT_EQ(asctest::tokenPart(secret, 0)["kid"], "KEY42");
}

TEST_F(AppleAdsCurlTest, TokenRefusalsReadAsTheCredentialsSentence) {
    const std::string refused =
        "Apple Ads refused the credentials (HTTP 401). Check the client id, team id, key id and key in "
        "Settings.";
    // The server answers 400 here, yet the user reads the sentence for refused credentials,
    // because invalid_client in the body decides it.
    fake.onToken([](const Request&) { return Answer{400, R"({"error":"invalid_client"})"}; });
    EXPECT_EQ(errorOf<AppleAds::APIError>([&] { AppleAds::accessToken(account, key.pem); }), refused);
    // A 200 without an access token is a failure too, and the message quotes the body so the cause
    // can be seen.
    fake.onToken([](const Request&) { return Answer{200, R"({"token_type":"Bearer"})"}; });
    EXPECT_EQ(errorOf<AppleAds::APIError>([&] { AppleAds::accessToken(account, key.pem); }),
              "Apple Ads answered HTTP 200: {\"token_type\":\"Bearer\"}");
    // Only the first 160 characters of a long body are quoted, which keeps the message readable.
    fake.onToken([](const Request&) { return Answer{500, std::string(300, 'e')}; });
    EXPECT_EQ(errorOf<AppleAds::APIError>([&] { AppleAds::accessToken(account, key.pem); }),
              "Apple Ads answered HTTP 500: " + std::string(160, 'e'));
    // A key that does not parse is refused before anything is sent.
    const auto before = fake.requests().size();
    // errorOf returns "(no error)" when nothing is thrown, so this asks only for some JWTError,
    // whatever its wording. The unchanged request count then shows that signing comes before
    // sending.
    EXPECT_NE(errorOf<JWTError>([&] { AppleAds::accessToken(account, "not a key"); }), "(no error)");
    EXPECT_EQ(fake.requests().size(), before);
}

TEST_F(AppleAdsCurlTest, ChartRequestCarriesTheTokenAndAccountInHeaders) {
    fake.onChart([](const Request&) {
        return Answer{
            200, adstest::chartAnswer({{"chess", 61, 1}, {"sudoku", 40, 2}}, "2024-05-05", "US", "GAMES")};
    });
    const auto rows = AppleAds::chart(account, "token-1", "2024-05-05", "us", "GAMES", time);
    ASSERT_EQ(rows.size(), 2u);
    // The answer spells the country "US", but the row carries it in lower case, as the caller
    // asked for it.
    EXPECT_EQ(rows[0], (AppleAds::Row{"2024-05-05", "us", "GAMES", "chess", 61, 1}));
    auto requests = fake.requests("/v1/insights/apps/search-term-popularity/query");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].headers["Authorization"], "Bearer token-1");
    EXPECT_EQ(requests[0].headers["X-AP-Context"], "adAccountId=5551234");
    EXPECT_EQ(requests[0].headers["Content-Type"], "application/json");
    // Both sides are compared as parsed JSON, so spacing and key order in the sent text do not
    // matter.
    EXPECT_EQ(nlohmann::json::parse(requests[0].body), AppleAds::body("2024-05-05", "us", "GAMES", 0));
    EXPECT_TRUE(time.sleeps().empty());
}

TEST_F(AppleAdsCurlTest, ThrottlingAndServerErrorsAreRetriedThreeTimes) {
    fake.onChart([](const Request&) { return Answer{429, "{}"}; });
    EXPECT_EQ(errorOf<AppleAds::APIError>(
                  [&] { AppleAds::chart(account, "t", "2024-05-05", "us", "GAMES", time); }),
              "Apple Ads is limiting us (HTTP 429). Try again in a minute.");
    // Three growing waits go with four requests: the first try plus three retries. The error is
    // raised only after the last of them.
    EXPECT_EQ(time.sleeps(), (std::vector<double>{5, 10, 15}));
    EXPECT_EQ(fake.requests("/v1/").size(), 4u);

    // A new clock for each part, since the waits recorded so far would otherwise show up in the
    // next check.
    FakeTime second{std::chrono::system_clock::now()};
    int calls = 0;
    // The counter makes the first call fail and the second succeed, so exactly one wait of 5 is
    // expected and the caller sees no error.
    fake.onChart([&calls](const Request&) {
        return ++calls == 1 ? Answer{503, "busy"}
                            : Answer{200, adstest::chartAnswer({{"a", 9, 1}}, "", "", "")};
    });
    EXPECT_EQ(AppleAds::chart(account, "t", "2024-05-05", "us", "GAMES", second).size(), 1u);
    EXPECT_EQ(second.sleeps(), (std::vector<double>{5}));

    FakeTime third{std::chrono::system_clock::now()};
    // Not every 5xx is retried: 505 fails at once, without a wait.
    fake.onChart([](const Request&) { return Answer{505, "no"}; });
    EXPECT_EQ(errorOf<AppleAds::APIError>(
                  [&] { AppleAds::chart(account, "t", "2024-05-05", "us", "GAMES", third); }),
              "Apple Ads answered HTTP 505: no");
    EXPECT_TRUE(third.sleeps().empty());
}

TEST_F(AppleAdsCurlTest, AnswersThatAreNotChartsFail) {
    // Status 200 does not make it a chart. A body that is not JSON is reported as a changed page,
    // through StoreError and not APIError.
    fake.onChart([](const Request&) { return Answer{200, "<html>maintenance</html>"}; });
    EXPECT_EQ(errorOf<StoreError>([&] { AppleAds::chart(account, "t", "2024-05-05", "us", "GAMES", time); }),
              StoreError::pageChanged("Apple Ads popularity answer").what());
    fake.onChart([](const Request&) {
        // The message code and text are dug out of the nested error object and joined as
        // "FORBIDDEN: read only" behind the sentence for 403.
        return Answer{403, R"({"error":{"errors":[{"messageCode":"FORBIDDEN","message":"read only"}]}})"};
    });
    EXPECT_EQ(errorOf<AppleAds::APIError>(
                  [&] { AppleAds::chart(account, "t", "2024-05-05", "us", "GAMES", time); }),
              "Apple Ads says this account may not read popularity (HTTP 403): FORBIDDEN: read only");
}

TEST_F(AppleAdsCurlTest, BodiesComeBackAsSentAndAreNeverReadFromFiles) {
    // Echoes the body with extra line ends, to catch any trimming on the way back.
    fake.onChart([](const Request& r) { return Answer{200, r.body + "\r\n\n"}; });
    // A body starting with "@" is sent as it is, never as the file it names.
    auto [status, body] =
        AppleAds::curl("POST", AppleAds::apiBase() + "/v1/insights/echo", {}, "@/etc/hostname");
    EXPECT_EQ(status, 200);
    // The status is appended to curl's output after a line feed of its own. Just that one may be
    // removed, so the body keeps its own trailing line ends.
    EXPECT_EQ(body, "@/etc/hostname\r\n\n");
}

// ---- The recording stand-in ----------------------------------------------------

// A shell script in place of curl: it records its arguments (one a line),
// its standard input and its environment, prints `out`, writes `err` to
// standard error and exits with `code`.
class CurlStandIn {
public:
    // The output and error texts are placed inside single-quoted shell words, so they must not
    // contain a single quote. The extra lines run after the recording and before any output, which
    // lets a test delay the answer with sleep.
    CurlStandIn(int code, const std::string& out, const std::string& err, const std::string& extra = "") {
        const auto script = dir / "curl";
        std::ofstream file(script);
        file << "#!/bin/sh\n"
             << "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << (dir / "args").string() << "'\n"
             << "cat > '" << (dir / "stdin").string() << "'\n"
             << "env > '" << (dir / "env").string() << "'\n"
             << extra << "printf '%s' '" << out << "'\n"
             << "printf '%s' '" << err << "' >&2\n"
             << "exit " << code << "\n";
        // The script has to be complete and closed before it is started: the text may still sit in
        // the stream's buffer, and Linux refuses to execute a file that is open for writing.
        file.close();
        ::chmod(script.c_str(), 0755);
        AppleAds::CurlSetup setup;
        setup.path = script.string();
        setup.limit = 5;
        scoped.emplace(setup);
    }
    std::string args() const { return testsupport::readFile(dir / "args"); }
    std::string input() const { return testsupport::readFile(dir / "stdin"); }
    std::string env() const { return testsupport::readFile(dir / "env"); }
    // Reads the current setup while the old one is still in force, so the script path carries over
    // and only the limit changes. The old override ends before the new one begins, so the two
    // never overlap.
    void limit(double seconds) {
        auto setup = AppleAds::CurlSetup::current();
        setup.limit = seconds;
        scoped.reset();
        scoped.emplace(setup);
    }

    // Declared before the override, so it is destroyed after it: the setup stops pointing at the
    // script before the directory object goes.
    testsupport::TempDir dir;
    std::optional<AppleAds::ScopedCurlSetup> scoped;
};

TEST(AppleAdsCurlStandInTest, NoArgumentHoldsTheTokenAndCurlReadsNoUserConfiguration) {
    // One variable the child should receive and one it must not; both are checked in the recorded
    // environment below.
    testsupport::ScopedEnv proxy("https_proxy", "http://proxy.example:3128");
    testsupport::ScopedEnv secret("SOME_SECRET", "do-not-pass");
    // Body, line feed, status: the form in which the transport expects curl's output. The empty
    // rows make chart return an empty list without an error.
    CurlStandIn standIn(0, "{\"data\":{\"rows\":[]}}\n200", "");
    FakeTime time{std::chrono::system_clock::now()};
    ScopedHosts hosts([] {
        Hosts h = Hosts::current();
        h.searchAdsAPI = "https://api.searchads.example";
        return h;
    }());
    EXPECT_TRUE(AppleAds::chart(account, "secret-token-value", "2024-05-05", "us", "GAMES", time).empty());

    const std::string args = standIn.args();
    // Command-line arguments can be seen by other processes through the process list, so the token
    // must travel on standard input.
    EXPECT_EQ(args.find("Bearer"), std::string::npos) << args;
    EXPECT_EQ(args.find("secret-token-value"), std::string::npos) << args;
    // The blank line after -w belongs to its value, which starts with a line feed; that is what
    // separates body from status. -q has to be the first argument for curl to skip its default
    // configuration file, and "--config -" makes it read the headers and body from standard input.
    EXPECT_EQ(args,
              "-q\n-sS\n--proto\n=https\n-m\n60\n-w\n\n%{http_code}\n-X\nPOST\n--config\n-\n"
              "https://api.searchads.example/v1/insights/apps/search-term-popularity/query\n");
    const std::string input = standIn.input();
    EXPECT_NE(input.find("header = \"Authorization: Bearer secret-token-value\"\n"), std::string::npos)
        << input;
    EXPECT_NE(input.find("header = \"X-AP-Context: adAccountId=5551234\"\n"), std::string::npos);
    // With data-raw curl takes a leading "@" literally, while data-binary would read the named
    // file.
    EXPECT_NE(input.find("data-raw = \"{"), std::string::npos);
    EXPECT_EQ(input.find("data-binary"), std::string::npos);
    // Only the search path and the proxy settings reach the child.
    const std::string env = standIn.env();
    // The search path is a fixed one, not inherited from the test's own environment.
    EXPECT_NE(env.find("PATH=/usr/bin:/bin\n"), std::string::npos) << env;
    EXPECT_NE(env.find("https_proxy=http://proxy.example:3128\n"), std::string::npos) << env;
    EXPECT_EQ(env.find("SOME_SECRET"), std::string::npos) << env;
    EXPECT_EQ(env.find("HOME="), std::string::npos) << env;
}

TEST(AppleAdsCurlStandInTest, ExitStatusesBecomeTheStoreSentences) {
    ScopedHosts hosts(Hosts{});  // the real hosts; the stand-in reaches none of them
    const std::string trimmedError =
        "OpenSSL SSL_connect: SSL_ERROR_SYSCALL in connection to api.searchads.example:443 with a long tail "
        "of "
        "words that goes on well past the cut of the sentence";
    // Blanks around the text and a length past the cut show that the error is trimmed first and
    // shortened to 120 characters afterwards.
    const std::string longError = "  " + trimmedError + "\n";
    // These are curl's documented exit codes: 6 for a name that does not resolve, 7 for no
    // connection, 28 for a timeout, 35 for a failed TLS handshake. All four runs write the same
    // error text, but only the one without a sentence of its own quotes it.
    struct Case {
        int code;
        std::string sentence;
    } cases[] = {
        {6,
         "Can't find api.searchads.apple.com (DNS lookup failed). Check the network; nothing was changed."},
        {7, "No internet connection. Nothing was changed; check again when you are back online."},
        {28,
         "Apple Ads did not answer in time. Apple slows answers down after many searches; try a gentler "
         "check "
         "speed."},
        {35, "Apple Ads could not be reached (curl 35): " + trimmedError.substr(0, 120) + ")"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        CurlStandIn standIn(c.code, "", longError);
        // The token request names the API's host too.
        try {
            AppleAds::curl("POST", AppleAds::tokenURL(), {}, "x");
            ADD_FAILURE() << "no error";
        } catch (const std::exception& error) {
            // The errors are caught by their common base because only the wording is under test,
            // not the type.
            EXPECT_EQ(error.what(), c.sentence);
        }
    }
}

TEST(AppleAdsCurlStandInTest, OutputSplitsAtTheLastLineFeed) {
    // Splitting at the last line feed keeps earlier ones in the body. A status that is not a
    // number reads as 0 with the body kept, and output without a line feed is taken as the status
    // alone, with an empty body.
    struct Case {
        std::string out;
        int status;
        std::string body;
    } cases[] = {
        {"{}\n200", 200, "{}"},         {"line one\nline two\n\n201", 201, "line one\nline two\n"},
        {"a\r\nb\n404", 404, "a\r\nb"}, {"\n000", 0, ""},
        {"x\nnot-a-status", 0, "x"},    {"204", 204, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.out);
        CurlStandIn standIn(0, c.out, "");
        EXPECT_EQ(AppleAds::curl("GET", "https://x.example/", {}, std::nullopt),
                  std::make_pair(c.status, c.body));
    }
}

TEST(AppleAdsCurlStandInTest, AChildPastTheLimitIsStoppedAndTimesOut) {
    ScopedHosts hosts([] {
        Hosts h = Hosts::current();
        h.searchAdsAPI = "https://api.searchads.example";
        return h;
    }());
    CurlStandIn standIn(0, "{}\n200", "", "sleep 30\n");
    // Has to come before the call. The script sleeps for 30 seconds, so a limit of 0.3 ends it
    // long before it could print its valid answer.
    standIn.limit(0.3);
    // The message names the configured API host, not x.example from the requested address.
    EXPECT_EQ(errorOf<StoreError>([] { AppleAds::curl("GET", "https://x.example/", {}, std::nullopt); }),
              StoreError::timedOut("api.searchads.example").what());
}

TEST(AppleAdsCurlStandInTest, AStopEndsTheChild) {
    CurlStandIn standIn(0, "{}\n200", "", "sleep 30\n");
    std::stop_source stop;
    // The stop is requested before curl is called, so the token is already set on entry. The
    // 30-second sleep makes a transport that ignored it run into its limit and fail with another
    // error.
    stop.request_stop();
    EXPECT_EQ(errorOf<CancellationError>(
                  [&] { AppleAds::curl("GET", "https://x.example/", {}, std::nullopt, stop.get_token()); }),
              "Stopped");
}

TEST(AppleAdsCurlStandInTest, AMissingCurlSaysWhatCouldNotStart) {
    AppleAds::CurlSetup setup;
    setup.path = "/nonexistent/curl";
    AppleAds::ScopedCurlSetup scoped(setup);
    // Only the beginning is compared, because rfind with position 0 matches nowhere else; the rest
    // of the message is left open.
    EXPECT_EQ(errorOf<ProcessError>([] {
                  AppleAds::curl("GET", "https://x.example/", {}, std::nullopt);
              }).rfind("Could not start curl", 0),
              0u);
}

}  // namespace
