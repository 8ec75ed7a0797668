#include "stillbrook/searchads/AppleAdsWebTransport.h"

namespace stillbrook {

namespace {
constexpr double webTimeout = 30;
}

AppleAdsWebTransport::AppleAdsWebTransport()
    : transport_(std::make_unique<CurlTransport>(webTimeout, CurlTransport::Redirects::never)) {}

HTTPResponse AppleAdsWebTransport::send(const HTTPRequest& request, std::stop_token stop) {
    return transport_->send(request, stop);
}

}  // namespace stillbrook
