#pragma once
// Asks the Search Ads web application for the popularity of terms in one
// storefront through the user's signed-in session: cleans the terms, sends
// them in requests of at most 100, paces every request through the route's
// governor, takes the cookies of every answer into the session, and retries a
// batch once after a 429 or 5xx answer.
#include <functional>
#include <map>
#include <stop_token>
#include <string>
#include <vector>

#include "stillbrook/searchads/AppleAdsWeb.h"

namespace stillbrook {

class Governor;
class HTTPTransport;

class AppleAdsWebReader {
public:
    struct Result {
        std::map<std::string, int> values;  // popularity by normalised term
        int calls = 0;                      // requests sent, retries included
        AppleAdsWebSession session;         // answers absorbed, lastReadAt set
    };

    AppleAdsWebReader(HTTPTransport& transport, Governor& governor, std::string adamId)
        : transport_(transport), governor_(governor), adamId_(std::move(adamId)) {}

    // `stop` is asked between batches (never during a wait); true ends the
    // walk normally with what was read. A stop of `token` does the same
    // between batches and cancels a wait or a transfer. Throws the route's
    // errors, the governor's and the transport's.
    Result read(const std::vector<std::string>& terms, const std::string& storefront,
                const AppleAdsWebSession& session, const std::function<bool()>& stop,
                std::stop_token token = {});

    // The session as the last answer left it, also after a read that threw:
    // the cookies it absorbed before the failure.
    const AppleAdsWebSession& session() const { return session_; }
    // Requests sent by the last read, also after it threw.
    int calls() const { return calls_; }

private:
    HTTPTransport& transport_;
    Governor& governor_;
    std::string adamId_;
    AppleAdsWebSession session_;
    int calls_ = 0;
};

}  // namespace stillbrook
