#pragma once
// The transport of reads through the user's signed-in Search Ads web session:
// its own connection pool and cookie jar, and it never follows a redirect (a
// redirect means the session has ended, which the reader must see).
#include <memory>

#include "stillbrook/store/HTTP.h"

namespace stillbrook {

class AppleAdsWebTransport final : public HTTPTransport {
public:
    AppleAdsWebTransport();
    HTTPResponse send(const HTTPRequest& request, std::stop_token stop = {}) override;

private:
    std::unique_ptr<CurlTransport> transport_;
};

}  // namespace stillbrook
