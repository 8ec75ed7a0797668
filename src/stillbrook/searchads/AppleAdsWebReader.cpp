#include "stillbrook/searchads/AppleAdsWebReader.h"

#include <algorithm>

#include "stillbrook/store/Governor.h"
#include "stillbrook/store/HTTP.h"

namespace stillbrook {

AppleAdsWebReader::Result AppleAdsWebReader::read(const std::vector<std::string>& terms,
                                                  const std::string& storefront,
                                                  const AppleAdsWebSession& session,
                                                  const std::function<bool()>& stop, std::stop_token token) {
    session_ = session;
    calls_ = 0;
    if (session.isExpired()) throw AppleAdsWebError::expired();
    Result result;
    const std::vector<std::string> clean = AppleAdsWeb::cleanTerms(terms);
    for (std::size_t start = 0; start < clean.size(); start += AppleAdsWeb::batchSize) {
        if ((stop && stop()) || token.stop_requested()) break;
        const std::size_t end = std::min(clean.size(), start + std::size_t(AppleAdsWeb::batchSize));
        const std::vector<std::string> batch(clean.begin() + std::ptrdiff_t(start),
                                             clean.begin() + std::ptrdiff_t(end));
        bool retried = false;
        while (true) {
            HTTPRequest request = AppleAdsWeb::popularityRequest(batch, storefront, adamId_, session_);
            governor_.wait(token);
            HTTPResponse response = transport_.send(request, token);
            ++calls_;
            session_.absorb(response.headers);
            if (response.status == 429 || (response.status >= 500 && response.status <= 599)) {
                double pause = governor_.throttled(response.status);
                if (!retried) {
                    governor_.backoff(pause, "HTTP " + std::to_string(response.status), token);
                    retried = true;
                    continue;
                }
                if (response.status == 429) throw AppleAdsWebError::throttled();
                throw AppleAdsWebError::http(response.status);
            }
            auto values = AppleAdsWeb::parse(response);
            governor_.success();
            // A term read in an earlier batch keeps its first value.
            result.values.insert(values.begin(), values.end());
            break;
        }
    }
    session_.lastReadAt = Clock::nowISO();
    result.calls = calls_;
    result.session = session_;
    return result;
}

}  // namespace stillbrook
