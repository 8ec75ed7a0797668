// fuzz-areas: asc
// App Store Connect answers: the first input byte picks the status class, the
// rest is the body every read of the client is given.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>

#include "stillbrook/asc/ASCClient.h"
#include "stillbrook/store/HTTP.h"

namespace {

// A fixed P-256 test key, used for nothing but signing these requests.
const char* const testKey =
    "-----BEGIN PRIVATE KEY-----\n"
    "MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQghse0eifFq8NFqaur\n"
    "/inv98rHjIn+zVQzxsHbfbz4G2KhRANCAAQ4c7tWP5CuFtjK+6sJ0CBTXN5iS7UV\n"
    "Wh75pK1Ck3ldoesPauXI1o4Q/N3eAlwlP4CaXEhMnQm4u8qjapqVzmS/\n"
    "-----END PRIVATE KEY-----\n";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const int status = data[0] % 2 ? 200 : 409;
    std::string body(reinterpret_cast<const char*>(data) + 1, size - 1);
    auto transport = std::make_shared<stillbrook::MockTransport>([&](const stillbrook::HTTPRequest&) {
        return stillbrook::HTTPResponse{status, {}, body};
    });
    stillbrook::ASCClient client("issuer", "KEY", testKey, transport, false);
    try {
        client.apps();
    } catch (const std::exception&) {
    }
    try {
        client.versions("A1");
        client.versionLocalizations("V1");
        client.appInfos("A1");
        client.appInfoLocalizations("I1");
        client.ongoingReportRequest("A1");
        client.reports("R1");
        client.instances("R1");
        client.segmentURLs("I1");
    } catch (const std::exception&) {
    }
    return 0;
}
