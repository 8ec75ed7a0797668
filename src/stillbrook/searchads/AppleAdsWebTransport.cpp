#include "stillbrook/searchads/AppleAdsWebTransport.h"

#include "stillbrook/searchads/AppleAdsWeb.h"

namespace stillbrook {

AppleAdsWebTransport::AppleAdsWebTransport()
    : transport_(std::make_unique<CurlTransport>(requestTimeout, CurlTransport::Redirects::never,
                                                 CurlTransport::Profile::replay)) {}

void AppleAdsWebTransport::trustOnly(std::string caFile) {
    transport_->trustOnly(std::move(caFile));
}

HTTPResponse AppleAdsWebTransport::send(const HTTPRequest& request, std::stop_token stop) {
    AppleAdsWeb::authorize(request.method, request.url);
    HTTPRequest bounded = request;
    if (!bounded.maxBytes) bounded.maxBytes = AppleAdsWeb::maxAnswerBytes;
    return transport_->send(bounded, stop);
}

}  // namespace stillbrook
