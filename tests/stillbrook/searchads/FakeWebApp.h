#pragma once
// A loopback HTTPS fake of the Search Ads web application's popularity
// endpoint. Each answer renews the XSRF cookie ("tok" + request number) and
// sets a host cookie "renewed"; request n answers with script[n] (200 when
// the script is shorter): 200 gives every term at popularity = its length
// (the term "unknown" is left out), 302 a redirect to the sign-in host, 299
// an HTML page with status 200, any other status an empty JSON object. A
// hook may run before each answer (a sign-out in the middle of a read).
#include <httplib.h>

#include <functional>
#include <mutex>
#include <vector>

#include "LoopbackServer.h"
#include "TestCertificate.h"

namespace searchadstest {

class FakeWebApp {
public:
    explicit FakeWebApp(const testsupport::LoopbackCertificate& cert);
    std::vector<httplib::Request> seen();
    void reset(std::vector<int> script);
    std::string base() const { return server.base(); }

    testsupport::LoopbackServer server;
    std::vector<int> script;
    std::function<void(int request)> before;
    std::mutex lock;
    std::vector<httplib::Request> requests;
};

}  // namespace searchadstest
