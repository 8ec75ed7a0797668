#pragma once
// The transport of reads through the user's signed-in Search Ads web session.
// It keeps no cookies of its own (the stored session's cookies go in the
// request and come back through the reader), caches nothing, speaks https
// only, never follows a redirect (a redirect means the session has ended,
// which the reader must see), and checks the route's authorisation rule
// again before every send.
#include <memory>
#include <string>

#include "stillbrook/store/HTTP.h"

namespace stillbrook {

class AppleAdsWebTransport final : public HTTPTransport {
public:
    static constexpr double requestTimeout = 45;

    AppleAdsWebTransport();
    // Trusts only this PEM file's authorities (a loopback test server).
    void trustOnly(std::string caFile);
    // Throws AppleAdsWebError::forbiddenRequest before sending anything
    // outside the route's rule.
    HTTPResponse send(const HTTPRequest& request, std::stop_token stop = {}) override;

private:
    std::unique_ptr<CurlTransport> transport_;
};

}  // namespace stillbrook
