#pragma once
// A loopback HTTPS stand-in for Apple's account token endpoint, the Search
// Ads API and the RevenueCat API, with a certificate of its own that the
// clients are told to trust. Each service answers from a handler that tests
// may replace; every request is kept in a journal.
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "LoopbackServer.h"
#include "TempDir.h"
#include "TestCertificate.h"
#include "stillbrook/searchads/AppleAds.h"
#include "stillbrook/store/Hosts.h"

namespace adstest {

struct Request {
    std::string method;
    std::string path;  // with the query
    std::map<std::string, std::string> headers;
    std::string body;
};

struct Answer {
    int status = 200;
    std::string body;
};

class FakeSearchAds {
public:
    using Handler = std::function<Answer(const Request&)>;

    FakeSearchAds();
    ~FakeSearchAds();

    // Token: {"access_token":"token-1"}. Charts: no rows. Revenue: 404.
    void onToken(Handler handler);
    void onChart(Handler handler);
    void onRevenue(Handler handler);

    std::vector<Request> requests();
    // Requests whose path starts with the prefix.
    std::vector<Request> requests(const std::string& prefix);

    const std::string& caFile() const { return cert_.certFile; }
    std::string base() const { return server_.base(); }
    // The host table of the process with the three services pointed here.
    stillbrook::Hosts hosts() const;
    // curl told to trust this server.
    stillbrook::AppleAds::CurlSetup curlSetup() const;

private:
    Answer answer(const Request& request);

    testsupport::TempDir dir_;
    testsupport::LoopbackCertificate cert_;
    testsupport::LoopbackServer server_;
    std::mutex lock_;
    Handler token_;
    Handler chart_;
    Handler revenue_;
    std::vector<Request> journal_;
};

// A chart answer under data.rows: (term, popularity, rank in genre) per row,
// with the week, country and genre given.
std::string chartAnswer(const std::vector<std::tuple<std::string, int, int>>& rows, const std::string& week,
                        const std::string& country, const std::string& genre);

}  // namespace adstest
