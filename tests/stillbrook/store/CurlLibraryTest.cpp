// The network library is opened by the first request, not when a transport
// is made, and every curl call the program makes reaches libcurl with its
// argument intact, whatever the type the option takes.
#include <dlfcn.h>

#include <curl/curl.h>
#include <httplib.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "LoopbackServer.h"
#include "stillbrook/store/HTTP.h"
#include "stillbrook/store/private/CurlLibrary.h"

using namespace stillbrook;

namespace {

// Checks against a loopback server when libcurl gets loaded and that option values of each C type
// arrive unharmed. The load test asks the dynamic linker before and after making a transport and
// after its first request; RTLD_NOLOAD only reports a library already in the process, and closing
// the handle gives back the reference that the question took. The option test drives one transfer
// by hand through the multi interface, and the last test uses the URL functions alone.
bool curlLoaded() {
    void* handle = ::dlopen("libcurl.so.4", RTLD_NOW | RTLD_NOLOAD);
    if (handle) ::dlclose(handle);
    return handle != nullptr;
}

// Adds the routes before the server starts. /echo answers 201 so that the status read back later
// cannot be mistaken for an ordinary 200, and it returns the body so that the test sees exactly
// which bytes were sent.
void echoServer(testsupport::LoopbackServer& server) {
    server.server().Post("/echo", [](const httplib::Request& req, httplib::Response& res) {
        res.status = 201;
        res.set_content("got " + req.body, "text/plain");
    });
    server.server().Get("/hello", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("hello", "text/plain");
    });
    server.start();
}

// Run in a process of its own, so that no earlier test has opened libcurl.
TEST(CurlLibraryDeathTest, MakingATransportLeavesTheNetworkLibraryUnopenedUntilTheFirstRequest) {
    // The threadsafe style starts the test program afresh for the child instead of only forking,
    // so a libcurl loaded by earlier tests is not inherited.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            testsupport::LoopbackServer server;
            echoServer(server);
            const bool atStart = curlLoaded();
            CurlTransport transport(10);
            const bool afterMaking = curlLoaded();
            HTTPRequest request;
            request.url = server.base() + "/hello";
            const auto answer = transport.send(request, {});
            const bool afterSending = curlLoaded();
            std::fprintf(stderr, "start %d made %d sent %d status %d body %s\n", atStart, afterMaking,
                         afterSending, answer.status, answer.body.c_str());
            std::_Exit(!atStart && !afterMaking && afterSending && answer.status == 200 &&
                               answer.body == "hello"
                           ? 0
                           : 1);
        },
        ::testing::ExitedWithCode(0), "start 0 made 0 sent 1 status 200 body hello");
}

// libcurl may deliver one body in several pieces, none of them zero-terminated, so each is
// appended by its length. Returning any other count would make libcurl abort the transfer.
size_t collect(char* data, size_t size, size_t count, void* into) {
    static_cast<std::string*>(into)->append(data, size * count);
    return size * count;
}

// Each kind of option value: a long, an object pointer, a function pointer,
// a 64-bit size; and information read back through a pointer.
TEST(CurlLibrary, EveryKindOfOptionValueReachesTheLibrary) {
    testsupport::LoopbackServer server;
    echoServer(server);
    ASSERT_TRUE(CurlLibrary::available()) << CurlLibrary::problem();
    EXPECT_EQ(CurlLibrary::problem(), "");
    CURL* easy = curl_easy_init();
    ASSERT_NE(easy, nullptr);
    const std::string url = server.base() + "/echo";
    // Longer than the size given: only the first bytes may be sent.
    const std::string body = "abcdefgh-not-sent";
    std::string received;
    EXPECT_EQ(curl_easy_setopt(easy, CURLOPT_URL, url.c_str()), CURLE_OK);
    // libcurl keeps this pointer and does not copy the bytes, so the string has to outlive the
    // transfer.
    EXPECT_EQ(curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body.c_str()), CURLE_OK);
    // The option is read as a curl_off_t from a variable argument list, where nothing converts a
    // plain int; hence the cast. Eight bytes cover "abcdefgh" and leave out "-not-sent".
    EXPECT_EQ(curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(8)), CURLE_OK);
    EXPECT_EQ(curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &collect), CURLE_OK);
    EXPECT_EQ(curl_easy_setopt(easy, CURLOPT_WRITEDATA, &received), CURLE_OK);
    EXPECT_EQ(curl_easy_setopt(easy, CURLOPT_TIMEOUT, 10L), CURLE_OK);
    // The list is not copied either and may be freed only after the transfer is over.
    curl_slist* headers = curl_slist_append(nullptr, "Content-Type: text/plain");
    ASSERT_NE(headers, nullptr);
    EXPECT_EQ(curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers), CURLE_OK);

    CURLM* multi = curl_multi_init();
    ASSERT_NE(multi, nullptr);
    EXPECT_EQ(curl_multi_setopt(multi, CURLMOPT_MAXCONNECTS, 2L), CURLM_OK);
    EXPECT_EQ(curl_multi_add_handle(multi, easy), CURLM_OK);
    int running = 1;
    // The cap keeps a stuck transfer from hanging the test: 1,000 polls of at most 100 ms wait
    // about 100 seconds, well beyond the transfer's own 10-second limit.
    for (int rounds = 0; running && rounds < 1000; ++rounds) {
        ASSERT_EQ(curl_multi_perform(multi, &running), CURLM_OK);
        if (running) {
            ASSERT_EQ(curl_multi_poll(multi, nullptr, 0, 100, nullptr), CURLM_OK);
        }
    }
    int left = 0;
    // The message belongs to the multi handle, so its result is read before the easy handle is
    // removed.
    CURLMsg* message = curl_multi_info_read(multi, &left);
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->data.result, CURLE_OK) << curl_easy_strerror(message->data.result);
    // Must be a long, because libcurl writes a whole long through the pointer.
    long status = 0;
    EXPECT_EQ(curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status), CURLE_OK);
    EXPECT_EQ(status, 201);
    EXPECT_EQ(received, "got abcdefgh");
    // An unknown option number is refused by the library, not misread here.
    EXPECT_NE(curl_easy_setopt(easy, static_cast<CURLoption>(9999), 1L), CURLE_OK);
    EXPECT_EQ(std::string(curl_easy_strerror(CURLE_OK)), "No error");

    // The easy handle leaves the multi handle before either is cleaned up, and the header list
    // goes once no transfer can use it.
    curl_multi_remove_handle(multi, easy);
    curl_multi_cleanup(multi);
    curl_slist_free_all(headers);
    curl_easy_cleanup(easy);
}

TEST(CurlLibrary, AddressesAreTakenApartByTheLibrary) {
    CURLU* u = curl_url();
    ASSERT_NE(u, nullptr);
    ASSERT_EQ(curl_url_set(u, CURLUPART_URL, "https://Example.COM:8443/a/b?x=1", 0), CURLUE_OK);
    char* host = nullptr;
    // Each part comes back as a newly allocated string that the caller releases with curl_free.
    // The host keeps its capitals, and the port is text, not a number.
    ASSERT_EQ(curl_url_get(u, CURLUPART_HOST, &host, 0), CURLUE_OK);
    EXPECT_STREQ(host, "Example.COM");
    curl_free(host);
    char* port = nullptr;
    ASSERT_EQ(curl_url_get(u, CURLUPART_PORT, &port, 0), CURLUE_OK);
    EXPECT_STREQ(port, "8443");
    curl_free(port);
    char* user = nullptr;
    // A missing part is reported by its own code and leaves the pointer null, so there is nothing
    // to free.
    EXPECT_EQ(curl_url_get(u, CURLUPART_USER, &user, 0), CURLUE_NO_USER);
    EXPECT_EQ(user, nullptr);
    curl_url_cleanup(u);
}

}  // namespace
