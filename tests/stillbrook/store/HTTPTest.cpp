/*
 * Runs CurlTransport against servers on the loopback interface, so that redirects, cookies,
 * time-outs, size limits and kept-alive connections are tested over real sockets. The
 * TransportTest fixture sets up two plain servers, the second standing for another origin, and
 * most tests send a request to one of their routes and look at what /echo reports having received.
 * Failures that an HTTP library would not produce, such as a refused port or a silent hang-up,
 * come from raw sockets. The connection tests use TLS servers and count client ports to see
 * whether a connection was used again. A few tests need no network and check the request and
 * response values and the mock transport.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <mutex>
#include <set>
#include <thread>

#include <nlohmann/json.hpp>

#include "Gzip.h"
#include "LoopbackServer.h"
#include "TempDir.h"
#include "TestCertificate.h"
#include "stillbrook/model/PlainError.h"
#include "stillbrook/store/HTTP.h"
#include "stillbrook/store/StoreError.h"

using namespace stillbrook;

namespace {

// The method, time-out and size limit keep the defaults of HTTPRequest; tests that need others set
// them on the result.
HTTPRequest get(std::string url, std::map<std::string, std::string> headers = {}) {
    HTTPRequest r;
    r.url = std::move(url);
    r.headers = std::move(headers);
    return r;
}

// A server whose slow handlers can be released early, so tests never wait
// out a sleeping handler when they end.
class TransportTest : public ::testing::Test {
protected:
    // Every route is registered before either server starts, so no request can meet a half-filled
    // table.
    void SetUp() override {
        auto& s = server.server();
        s.Get("/status/404", [](const httplib::Request&, httplib::Response& res) {
            res.status = 404;
            res.set_content("not here", "text/plain");
        });
        s.Get("/status/503", [](const httplib::Request&, httplib::Response& res) {
            res.status = 503;
            res.set_content("busy", "text/plain");
        });
        s.Get("/echo", [](const httplib::Request& req, httplib::Response& res) {
            nlohmann::json j;
            for (const auto& [k, v] : req.headers) j[k] = v;
            j["method"] = req.method;
            res.set_header("X-Answer", "yes");
            res.set_content(j.dump(), "application/json");
        });
        s.Post("/echo", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(nlohmann::json{{"method", req.method}, {"body", req.body}}.dump(),
                            "application/json");
        });
        s.Get("/slow", [this](const httplib::Request&, httplib::Response& res) {
            // Answers after 100 steps of 50 ms, about 5 s, unless released. That is far longer
            // than the time-outs and stops used against it.
            for (int i = 0; i < 100 && !release; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            res.set_content("late", "text/plain");
        });
        s.Get("/gzip", [](const httplib::Request& req, httplib::Response& res) {
            res.set_header("Content-Encoding", "gzip");
            // Sends back what the client offered, so a test can see that the transport asked for
            // gzip by itself.
            res.set_header("X-Accept-Encoding", req.get_header_value("Accept-Encoding"));
            res.set_content(testsupport::gzip(std::string(5000, 'z') + "end"), "text/plain");
        });
        s.Get("/set-cookie", [](const httplib::Request&, httplib::Response& res) {
            res.set_header("Set-Cookie", "sid=abc; Path=/");
            res.set_redirect("/echo", 302);
        });
        // The target has no leading slash and must be resolved against the address of the request,
        // giving /echo.
        s.Get("/relative",
              [](const httplib::Request&, httplib::Response& res) { res.set_redirect("echo", 301); });
        s.Post("/see-other",
               [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/echo", 303); });
        s.Post("/temporary",
               [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/echo", 307); });
        s.Get("/loop",
              [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/loop", 302); });
        s.Get("/insecure", [](const httplib::Request&, httplib::Response& res) {
            res.set_redirect("http://example.com/steal", 302);
        });
        s.Get("/elsewhere", [this](const httplib::Request&, httplib::Response& res) {
            // The port is read when a request arrives, because the second server has not been
            // started when this route is registered.
            res.set_redirect("http://127.0.0.1:" + std::to_string(other.port()) + "/echo", 302);
        });
        s.Get("/look-alike", [](const httplib::Request& req, httplib::Response& res) {
            // The test chooses the host through the query, so one route covers every spelling.
            res.set_redirect("http://" + req.get_param_value("host") + "/steal", 302);
        });
        s.Get("/big", [](const httplib::Request&, httplib::Response& res) {
            // Sent with a Content-Length of 5000, so the size is known before the body. The
            // chunked route below gives no length and can only be measured as it arrives.
            res.set_content(std::string(5000, 'b'), "text/plain");
        });
        s.Get("/big-chunked", [](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider("text/plain", [](size_t, httplib::DataSink& sink) {
                // Endless: only the reader's limit ends it.
                const std::string chunk(1024, 'c');
                // The write fails once the client has gone, and passing that result on ends the
                // otherwise endless answer.
                return sink.write(chunk.data(), chunk.size());
            });
        });
        other.server().Get("/echo", [](const httplib::Request& req, httplib::Response& res) {
            nlohmann::json j;
            for (const auto& [k, v] : req.headers) j[k] = v;
            res.set_content(j.dump(), "application/json");
        });
        // Both servers start last, and the handlers run on threads of their own from here on.
        server.start();
        other.start();
    }
    // Lets a /slow handler leave its loop at the next 50 ms step instead of running its full 5 s.
    void TearDown() override { release = true; }

    std::string url(const std::string& path) const { return server.base() + path; }

    // Atomic because handler threads read it while the test sets it. It is declared before the
    // servers, so it is destroyed after them and a late handler can still read it.
    std::atomic<bool> release = false;
    testsupport::LoopbackServer server;
    testsupport::LoopbackServer other;
    // Each test gets a fixture of its own, and with it a transport without cookies from other
    // tests.
    CurlTransport transport{45};
};

}  // namespace

TEST(HTTPValues, JsonAndText) {
    HTTPResponse r;
    EXPECT_FALSE(r.json());
    r.body = "<html></html>";
    EXPECT_FALSE(r.json());
    r.body = "42";
    // A bare number is valid JSON, but only objects and arrays count as an answer here.
    EXPECT_FALSE(r.json());
    r.body = R"({"a":[1,2]})";
    EXPECT_EQ((*r.json())["a"][1], 2);
    r.body = "[]";
    EXPECT_TRUE(r.json());
    EXPECT_EQ(r.text(), "[]");
    r.body = "caf\xc3\xa9";
    EXPECT_EQ(r.text(), "caf\xc3\xa9");
    r.body = "bad \xff\xfe";
    // A body that is not valid UTF-8 gives no text at all, not the part that could be read.
    EXPECT_EQ(r.text(), "");
    EXPECT_EQ(HTTPError(429, "m").what(), std::string("HTTP 429: m"));
}

TEST(HTTPValues, ResourceTimeouts) {
    // The whole transfer may take twice the request time-out but at least 90 s: 30 would give 60
    // and is raised to 90, while 60 gives 120.
    EXPECT_EQ(CurlTransport(45).resourceTimeout(), 90);
    EXPECT_EQ(CurlTransport(30).resourceTimeout(), 90);
    EXPECT_EQ(CurlTransport(60).resourceTimeout(), 120);
    EXPECT_EQ(CurlTransport(300).resourceTimeout(), 600);
    EXPECT_EQ(CurlTransport::defaultRequestTimeout, 60);
}

TEST(HTTPValues, MockTransportLogsInOrder) {
    MockTransport mock([](const HTTPRequest& r) {
        // The body repeats the address, so each answer shows which request it belongs to.
        return HTTPResponse{r.url == "u1" ? 200 : 404, {}, r.url};
    });
    EXPECT_EQ(mock.send(get("u1")).status, 200);
    EXPECT_EQ(mock.send(get("u2")).body, "u2");
    auto log = mock.log();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].url, "u1");
    EXPECT_EQ(log[1].url, "u2");
    EXPECT_EQ(log[0], get("u1"));
    // Equal requests must hash equally to work as keys in unordered containers.
    EXPECT_EQ(std::hash<HTTPRequest>{}(log[0]), std::hash<HTTPRequest>{}(get("u1")));
}

TEST_F(TransportTest, ErrorStatusesAreAnswersNotFailures) {
    // A 404 or 503 comes back with its status and body. TransportError is kept for transfers that
    // brought no usable answer.
    auto r404 = transport.send(get(url("/status/404")));
    EXPECT_EQ(r404.status, 404);
    EXPECT_EQ(r404.body, "not here");
    auto r503 = transport.send(get(url("/status/503")));
    EXPECT_EQ(r503.status, 503);
    EXPECT_EQ(r503.body, "busy");
}

TEST_F(TransportTest, HeadersBothWays) {
    auto r =
        transport.send(get(url("/echo"), {{"X-Apple-Store-Front", "143441-1,29"}, {"User-Agent", "UA/1"}}));
    ASSERT_EQ(r.status, 200);
    EXPECT_EQ(r.headers.at("content-type"), "application/json");
    EXPECT_EQ(r.headers.at("x-answer"), "yes");
    // Names of answer headers are stored in lower case and looked up exactly, so callers must ask
    // in lower case.
    EXPECT_FALSE(r.headers.contains("Content-Type"));
    auto j = *r.json();
    EXPECT_EQ(j["X-Apple-Store-Front"], "143441-1,29");
    EXPECT_EQ(j["User-Agent"], "UA/1");
    EXPECT_EQ(j["method"], "GET");

    HTTPRequest post = get(url("/echo"));
    post.method = "POST";
    post.body = "a=1&b=2";
    auto p = *transport.send(post).json();
    EXPECT_EQ(p["method"], "POST");
    EXPECT_EQ(p["body"], "a=1&b=2");
}

TEST_F(TransportTest, CompressedBodiesAreDecoded) {
    auto r = transport.send(get(url("/gzip")));
    ASSERT_EQ(r.status, 200);
    EXPECT_EQ(r.body, std::string(5000, 'z') + "end");
    // The request set no Accept-Encoding, so the offer came from the transport, which also has to
    // undo the compression.
    EXPECT_NE(r.headers.at("x-accept-encoding").find("gzip"), std::string::npos);
}

TEST_F(TransportTest, RequestTimeoutEndsAWaitForData) {
    HTTPRequest r = get(url("/slow"));
    // Overrides the 45 s of the transport for this request alone.
    r.timeout = 0.3;
    try {
        transport.send(r);
        FAIL() << "no time-out";
    } catch (const TransportError& e) {
        EXPECT_EQ(e.code(), TransportError::Code::timedOut);
        EXPECT_EQ(e.failingURL(), r.url);
        // A time-out has a StoreError of its own, unlike the connection failures tested further
        // down, for which from() returns nothing.
        EXPECT_EQ(StoreError::from(e, "127.0.0.1"), StoreError::timedOut("127.0.0.1"));
    }
}

TEST_F(TransportTest, StopRequestEndsATransfer) {
    std::stop_source stop;
    std::thread stopper([&] {
        // Long enough for the transfer to be under way, so this stop interrupts a wait for data.
        // The second case uses a token stopped beforehand and must throw although /echo would
        // answer at once.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        stop.request_stop();
    });
    EXPECT_THROW(transport.send(get(url("/slow")), stop.get_token()), CancellationError);
    stopper.join();
    std::stop_source already;
    already.request_stop();
    EXPECT_THROW(transport.send(get(url("/echo")), already.get_token()), CancellationError);
}

TEST_F(TransportTest, RedirectsFollowedWithCookiesInMemory) {
    auto r = transport.send(get(url("/set-cookie")));
    ASSERT_EQ(r.status, 200);
    // The cookie came with the 302 itself, so it has to be stored before the redirect is followed
    // and sent with that very next request.
    EXPECT_EQ((*r.json())["Cookie"], "sid=abc");
    // The cookie stays for later requests of this transport only.
    EXPECT_EQ((*transport.send(get(url("/echo"))).json())["Cookie"], "sid=abc");
    CurlTransport fresh(45);
    EXPECT_FALSE((*fresh.send(get(url("/echo"))).json()).contains("Cookie"));

    EXPECT_EQ(transport.send(get(url("/relative"))).status, 200);
}

TEST_F(TransportTest, RedirectMethods) {
    HTTPRequest post = get(url("/see-other"));
    post.method = "POST";
    post.body = "x=1";
    auto r = transport.send(post);
    // A 303 asks for the result to be fetched with GET, so the POST is not repeated. A 307 below
    // keeps both method and body.
    EXPECT_EQ((*r.json())["method"], "GET");
    post.url = url("/temporary");
    auto kept = *transport.send(post).json();
    EXPECT_EQ(kept["method"], "POST");
    EXPECT_EQ(kept["body"], "x=1");
}

TEST_F(TransportTest, AuthorizationStaysWithItsOrigin) {
    const std::map<std::string, std::string> secret = {{"Authorization", "Bearer t0ken"},
                                                       {"Cookie", "web=1"}};
    // Same origin: kept.
    auto same = *transport.send(get(url("/relative"), secret)).json();
    EXPECT_EQ(same["Authorization"], "Bearer t0ken");
    // Another origin (another port): dropped.
    auto r = transport.send(get(url("/elsewhere"), secret));
    ASSERT_EQ(r.status, 200);
    auto j = *r.json();
    // The host is the same and only the port differs, which already makes it another origin. The
    // Cookie header set by the caller is dropped for the same reason as Authorization.
    EXPECT_FALSE(j.contains("Authorization"));
    EXPECT_FALSE(j.contains("Cookie"));
}

TEST_F(TransportTest, RedirectToPlainHttpElsewhereIsNotFollowed) {
    auto r = transport.send(get(url("/insecure")));
    // A redirect that is not followed is no error: the caller receives the 302 and its location
    // and can decide for itself.
    EXPECT_EQ(r.status, 302);
    EXPECT_EQ(r.headers.at("location"), "http://example.com/steal");
}

TEST_F(TransportTest, PlainHttpRedirectsOnlyToLoopbackAddresses) {
    // Names that merely begin like a loopback address are names like any other.
    for (const std::string host :
         {"127.evil.example", "127.0.0.1.evil.example", "localhost.evil.example", "0x7f.example", "[::2]"}) {
        HTTPRequest request = get(url("/look-alike?host=" + host));
        auto r = transport.send(request);
        EXPECT_EQ(r.status, 302) << host;
        EXPECT_EQ(r.headers.at("location"), "http://" + host + "/steal");
    }
    // A loopback address (here: another port of 127.0.0.1) is followed.
    EXPECT_EQ(transport.send(get(url("/elsewhere"))).status, 200);
}

TEST_F(TransportTest, BodiesPastTheirLimitFailWithOneSentence) {
    HTTPRequest request = get(url("/big"));
    // 4096 is less than the 5000 bytes of /big, and the error sentence gives it as 4 KB.
    request.maxBytes = 4096;
    for (const std::string path : {"/big", "/big-chunked"}) {
        request.url = url(path);
        try {
            transport.send(request);
            ADD_FAILURE() << path << ": no error";
        } catch (const TransportError& e) {
            EXPECT_EQ(e.code(), TransportError::Code::dataLengthExceedsMaximum) << path;
            EXPECT_EQ(PlainError::describe(e), "127.0.0.1 sent an answer larger than 4 KB; it was not read.");
        }
    }
    request.url = url("/big");
    request.maxBytes = 5000;
    EXPECT_EQ(transport.send(request).body.size(), 5000u);  // exactly the limit is read
    EXPECT_FALSE(HTTPRequest{}.maxBytes);                   // the transport holds it to BodyLimit::anyAnswer
    // The sentence uses the familiar name of a known host, where the test server above appears
    // under its bare address.
    EXPECT_EQ(TransportError::bodyTooLarge("https://itunes.apple.com/lookup", BodyLimit::storeData).what(),
              std::string("Apple's Search API sent an answer larger than 4 MB; it was not read."));
}

TEST_F(TransportTest, EndlessRedirectsFail) {
    try {
        // /loop redirects to itself, so only the transport's limit on the number of redirects can
        // end this.
        transport.send(get(url("/loop")));
        FAIL();
    } catch (const TransportError& e) {
        EXPECT_EQ(e.code(), TransportError::Code::other);
        EXPECT_EQ(PlainError::describe(e), "Network error: Too many redirects.");
    }
}

TEST(TransportFailures, RefusedAndClosedConnections) {
    CurlTransport transport(45);
    // A port nobody listens on.
    int s = socket(AF_INET, SOCK_STREAM, 0);
    // Zeroed, so the port is 0 and bind lets the system choose a free one; getsockname then reads
    // which.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Bound but not listening: the port stays reserved for this test while connections to it are
    // refused.
    ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    socklen_t len = sizeof addr;
    getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len);
    const int port = ntohs(addr.sin_port);
    const std::string base = "http://127.0.0.1:" + std::to_string(port);
    try {
        transport.send(get(base + "/x"));
        FAIL();
    } catch (const TransportError& e) {
        EXPECT_EQ(e.code(), TransportError::Code::cannotConnectToHost);
        EXPECT_FALSE(StoreError::from(e, "127.0.0.1"));
        // The sentence is the transport's own; libcurl's words ("Failed to
        // connect to 127.0.0.1 port ...") stay in the detail.
        EXPECT_EQ(PlainError::describe(e), "Network error: Could not connect to the server.");
        // The port appears only in the technical detail, where it helps in tracing a failure, and
        // not in the sentence shown to people.
        EXPECT_NE(e.detail().find(std::to_string(port)), std::string::npos) << e.detail();
    }

    // Now listen, read the request and hang up without a word.
    ASSERT_EQ(listen(s, 4), 0);
    // Reads the request before closing, because closing a socket with unread data can reset the
    // connection instead of ending it in order.
    std::thread closer([s] {
        int c = accept(s, nullptr, nullptr);
        char buf[1024];
        (void)!read(c, buf, sizeof buf);
        close(c);
    });
    try {
        transport.send(get(base + "/x"));
        FAIL();
    } catch (const TransportError& e) {
        // The connection was made and then ended without a status line, so the code differs from
        // that of the refused port.
        EXPECT_EQ(e.code(), TransportError::Code::badServerResponse);
        EXPECT_FALSE(StoreError::from(e, "127.0.0.1"));
        EXPECT_EQ(PlainError::describe(e),
                  "Network error: The server closed the connection without answering.");
    }
    // The thread still uses the listening socket until it has finished, so it is joined before the
    // socket is closed.
    closer.join();
    close(s);
}

TEST_F(TransportTest, OneTransportServesManyThreadsAtOnce) {
    // Done before the threads start, so the cookie is in place for each of them.
    transport.send(get(url("/set-cookie")));
    std::atomic<int> ok = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 5; ++i) {
                auto r = transport.send(get(url("/echo")));
                // Checks the cookie as well as the status, which shows that the cookies are shared
                // between threads: 6 threads with 5 requests each make 30.
                if (r.status == 200 && (*r.json())["Cookie"] == "sid=abc") ++ok;
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(ok, 30);
}

TEST(TransportFailures, OnlyWebAddressesAreFetched) {
    CurlTransport transport(45);
    for (const char* url : {"file:///etc/hostname", "ftp://127.0.0.1/x", "not a url", ""}) {
        try {
            transport.send(get(url));
            ADD_FAILURE() << url;
        } catch (const TransportError& e) {
            // The ftp address names a host that could be tried, yet the code is badURL and not a
            // connection failure: the scheme alone rules it out.
            EXPECT_EQ(e.code(), TransportError::Code::badURL) << url;
        }
    }
}

namespace {

// A server that tells apart the connections its requests came on (a new
// connection comes from a new client port) and can be told to close each
// connection after its first answer.
class ConnectionCounter {
public:
    // Adds its route to the server given, so it must be created before the server starts. The
    // handler keeps a pointer to this object, which must stay alive as long as requests can
    // arrive.
    explicit ConnectionCounter(testsupport::LoopbackServer& server) {
        server.server().Get("/count", [this](const httplib::Request& req, httplib::Response& res) {
            {
                std::lock_guard guard(lock_);
                // A set keeps each port once, so requests on one connection add a single entry
                // while the request count grows.
                ports_.insert(req.remote_port);
                ++requests_;
            }
            res.set_content("counted " + req.get_param_value("n"), "text/plain");
        });
    }
    int connections() const {
        std::lock_guard guard(lock_);
        return static_cast<int>(ports_.size());
    }
    int requests() const {
        std::lock_guard guard(lock_);
        return requests_;
    }

private:
    // Handlers run on server threads while the test reads the counts. It is mutable so that the
    // const readers can lock it.
    mutable std::mutex lock_;
    std::set<int> ports_;
    int requests_ = 0;
};

struct TlsServer {
    // The order of these members matters: the directory must exist before the certificate is
    // written into it, and the certificate before the server is given its files.
    testsupport::TempDir dir;
    testsupport::LoopbackCertificate certificate = testsupport::writeLoopbackCertificate(dir.path());
    testsupport::LoopbackServer server{certificate.certFile, certificate.keyFile};
};

}  // namespace

TEST(TransportConnections, RequestsToOneHostShareOneConnection) {
    TlsServer tls, other;
    ConnectionCounter counted(tls.server), elsewhere(other.server);
    tls.server.start();
    other.server.start();
    CurlTransport transport(45);
    // Both servers use certificates of their own; the transport trusts both.
    {
        // The inner braces close the file, and so write out its contents, before its path is
        // handed to the transport.
        std::ofstream both(tls.dir / "both.pem");
        std::ifstream a(tls.certificate.certFile), b(other.certificate.certFile);
        both << a.rdbuf() << b.rdbuf();
    }
    // One file holds both certificates, so that the same transport can reach both servers.
    transport.trustOnly((tls.dir / "both.pem").string());
    for (int i = 0; i < 4; ++i) {
        auto r = transport.send(get(tls.server.base() + "/count?n=" + std::to_string(i)));
        ASSERT_EQ(r.status, 200);
        EXPECT_EQ(r.body, "counted " + std::to_string(i));
        // A request to another host between them keeps the first host's
        // connection open as well.
        EXPECT_EQ(transport.send(get(other.server.base() + "/count")).status, 200);
    }
    EXPECT_EQ(counted.requests(), 4);
    // Four requests from one client port mean that the first connection served them all, even with
    // the requests to the other server in between.
    EXPECT_EQ(counted.connections(), 1);
    EXPECT_EQ(elsewhere.connections(), 1);
}

TEST(TransportConnections, ParallelRequestsOpenAConnectionPerLaneAtMost) {
    TlsServer tls;
    ConnectionCounter counted(tls.server);
    // The 24 requests may all travel on one connection. A high limit keeps the server from closing
    // it for its count, which would add connections that the test does not mean to measure.
    tls.server.server().set_keep_alive_max_count(1000);
    tls.server.start();
    CurlTransport transport(45);
    transport.trustOnly(tls.certificate.certFile);
    constexpr int lanes = 4, each = 6;
    std::atomic<int> ok = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < lanes; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < each; ++i)
                if (transport.send(get(tls.server.base() + "/count")).status == 200) ++ok;
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(ok, lanes * each);
    EXPECT_GE(counted.connections(), 1);
    // How many are opened depends on how the threads overlap, so only the bounds are fixed: at
    // least one, and no more than the 4 requests that can run at once.
    EXPECT_LE(counted.connections(), lanes);
}

TEST(TransportConnections, AConnectionTheServerClosedIsOpenedAgainUnseen) {
    // The server hangs up on a connection left idle for a second, as servers
    // do with kept-alive connections: the next request gets its answer on a
    // new one.
    TlsServer tls;
    ConnectionCounter counted(tls.server);
    tls.server.server().set_keep_alive_timeout(1);
    tls.server.start();
    CurlTransport transport(45);
    transport.trustOnly(tls.certificate.certFile);
    EXPECT_EQ(transport.send(get(tls.server.base() + "/count?n=1")).body, "counted 1");
    // Longer than the 1 s of idling the server allows, so the kept connection is closed when the
    // next request comes.
    std::this_thread::sleep_for(std::chrono::milliseconds(1600));
    EXPECT_EQ(transport.send(get(tls.server.base() + "/count?n=2")).body, "counted 2");
    // The caller saw two ordinary answers, and only the count of ports shows that a second
    // connection was needed.
    EXPECT_EQ(counted.connections(), 2);

    // A plain server that answers once and closes the socket without a word,
    // though its answer said the connection stays open.
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    socklen_t len = sizeof addr;
    getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len);
    ASSERT_EQ(listen(s, 4), 0);
    const std::string base = "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port));
    std::atomic<int> accepted = 0;
    std::thread answerer([&] {
        // Each connection gives one answer, so two requests need two rounds of accept.
        for (int i = 0; i < 2; ++i) {
            int c = accept(s, nullptr, nullptr);
            if (c < 0) return;
            ++accepted;
            char buf[4096];
            (void)!read(c, buf, sizeof buf);
            // The length of 4 matches "once", so the client takes the answer as complete without
            // waiting for the close, and the header lets it keep the connection for later.
            const std::string answer =
                "HTTP/1.1 200 OK\r\nContent-Length: 4\r\nConnection: keep-alive\r\n\r\nonce";
            (void)!write(c, answer.data(), answer.size());
            close(c);
        }
    });
    CurlTransport plain(45);
    EXPECT_EQ(plain.send(get(base + "/a")).body, "once");
    // Gives the close time to reach the client, so the second request finds a kept connection that
    // is already dead.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(plain.send(get(base + "/b")).body, "once");
    answerer.join();
    close(s);
    EXPECT_EQ(accepted, 2);
}

TEST_F(TransportTest, ATransferCutShortLeavesTheNextOneWhole) {
    // A time-out, a stop and a body past its limit each end a transfer in the
    // middle; the connection it used is not handed to the next request.
    HTTPRequest slow = get(url("/slow"));
    slow.timeout = 0.2;
    EXPECT_THROW(transport.send(slow), TransportError);
    // Frees the handler that the timed-out request left waiting on the server.
    release = true;
    HTTPRequest capped = get(url("/big-chunked"));
    // Room for two chunks of 1024 bytes; the third goes over the limit and ends the transfer while
    // the server is still sending.
    capped.maxBytes = 2048;
    EXPECT_THROW(transport.send(capped), TransportError);
    auto r = transport.send(get(url("/big")));
    EXPECT_EQ(r.status, 200);
    // On a connection used again after the cut, leftover bytes of the chunked answer could turn up
    // here in place of the status line or the b's.
    EXPECT_EQ(r.body, std::string(5000, 'b'));
    // Options of one request never carry over to the next: a POST's body and
    // a header are gone from the GET after it.
    HTTPRequest post = get(url("/echo"), {{"X-Once", "1"}});
    post.method = "POST";
    post.body = "x=1";
    EXPECT_EQ((*transport.send(post).json())["method"], "POST");
    auto plain = *transport.send(get(url("/echo"))).json();
    EXPECT_EQ(plain["method"], "GET");
    EXPECT_FALSE(plain.contains("X-Once"));
    HTTPRequest head = get(url("/big"));
    head.method = "HEAD";
    // The answer to a HEAD request has headers but no body. The GET after it must read all 5000
    // bytes, so the setting that skips the body may not stay on.
    EXPECT_EQ(transport.send(head).body, "");
    EXPECT_EQ(transport.send(get(url("/big"))).body.size(), 5000u);
}
