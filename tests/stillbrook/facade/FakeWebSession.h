#pragma once
// Points Search Ads web reads at the loopback fake of the web application:
// its host (while `hosts` lives), and the services a facade opened with them
// uses, a transport that trusts only the test certificate and a pacer on
// fake time so no test waits for real.
#include <memory>
#include <optional>
#include <string>

#include "stillbrook/searchads/AppleAdsWebTransport.h"
#include "stillbrook/store/Governor.h"
#include "stillbrook/store/Hosts.h"

namespace facadetest {

struct FakeWebServices {
    std::shared_ptr<stillbrook::HTTPTransport> transport;
    std::shared_ptr<stillbrook::Governor> governor;
};

inline FakeWebServices fakeWebApp(const std::string& base, const std::string& certFile,
                                  std::shared_ptr<stillbrook::TimeSource> time,
                                  std::optional<stillbrook::ScopedHosts>& hosts) {
    stillbrook::Hosts table = stillbrook::Hosts::current();
    table.searchAdsWeb = base;
    hosts.emplace(table);
    auto transport = std::make_shared<stillbrook::AppleAdsWebTransport>();
    transport->trustOnly(certFile);
    return {transport,
            std::make_shared<stillbrook::Governor>("web", 2.0, 40, 360, 18, 30, 300, std::move(time))};
}

}  // namespace facadetest
