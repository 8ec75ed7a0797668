#include "FakeSearchAds.h"

#include <httplib.h>

#include <nlohmann/json.hpp>

namespace adstest {

FakeSearchAds::FakeSearchAds()
    : cert_(testsupport::writeLoopbackCertificate(dir_.path())), server_(cert_.certFile, cert_.keyFile) {
    token_ = [](const Request&) { return Answer{200, R"({"access_token":"token-1","expires_in":3600})"}; };
    chart_ = [](const Request&) { return Answer{200, R"({"data":{"rows":[]}})"}; };
    revenue_ = [](const Request&) { return Answer{404, R"({"message":"no such project"})"}; };
    auto handle = [this](const httplib::Request& in, httplib::Response& out) {
        Request request{in.method, in.target, {}, in.body};
        for (const auto& [name, value] : in.headers) request.headers[name] = value;
        Answer a = answer(request);
        out.status = a.status;
        out.set_content(a.body, "application/json");
    };
    server_.server().Get(".*", handle);
    server_.server().Post(".*", handle);
    server_.start();
}

FakeSearchAds::~FakeSearchAds() {
    server_.stop();
}

Answer FakeSearchAds::answer(const Request& request) {
    Handler handler;
    {
        std::lock_guard guard(lock_);
        journal_.push_back(request);
        if (request.path.rfind("/auth/oauth2/token", 0) == 0)
            handler = token_;
        else if (request.path.rfind("/v1/insights/", 0) == 0)
            handler = chart_;
        else if (request.path.rfind("/v2/projects/", 0) == 0)
            handler = revenue_;
    }
    if (!handler) return {404, "{}"};
    return handler(request);
}

void FakeSearchAds::onToken(Handler handler) {
    std::lock_guard guard(lock_);
    token_ = std::move(handler);
}

void FakeSearchAds::onChart(Handler handler) {
    std::lock_guard guard(lock_);
    chart_ = std::move(handler);
}

void FakeSearchAds::onRevenue(Handler handler) {
    std::lock_guard guard(lock_);
    revenue_ = std::move(handler);
}

std::vector<Request> FakeSearchAds::requests() {
    std::lock_guard guard(lock_);
    return journal_;
}

std::vector<Request> FakeSearchAds::requests(const std::string& prefix) {
    std::vector<Request> out;
    for (auto& request : requests())
        if (request.path.rfind(prefix, 0) == 0) out.push_back(std::move(request));
    return out;
}

stillbrook::Hosts FakeSearchAds::hosts() const {
    stillbrook::Hosts table = stillbrook::Hosts::current();
    table.searchAdsAPI = table.appleAccountToken = table.revenueCat = server_.base();
    return table;
}

stillbrook::AppleAds::CurlSetup FakeSearchAds::curlSetup() const {
    stillbrook::AppleAds::CurlSetup setup;
    setup.caFile = cert_.certFile;
    return setup;
}

std::string chartAnswer(const std::vector<std::tuple<std::string, int, int>>& rows, const std::string& week,
                        const std::string& country, const std::string& genre) {
    nlohmann::json list = nlohmann::json::array();
    for (const auto& [term, popularity, rank] : rows)
        list.push_back({{"week", week},
                        {"countryOrRegion", country},
                        {"genre", genre},
                        {"searchTerm", term},
                        {"searchPopularity1to100", popularity},
                        {"rankInGenre", rank}});
    return nlohmann::json{{"data", {{"rows", list}}}}.dump();
}

}  // namespace adstest
