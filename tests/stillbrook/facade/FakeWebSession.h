#pragma once
// Points a facade's Search Ads web reads at the loopback fake of the web
// application: its host (while `hosts` lives), a transport that trusts only
// the test certificate, and a pacer on fake time so no test waits for real.
#include <memory>
#include <optional>
#include <string>

#include "stillbrook/facade/Wrenlow.h"
#include "stillbrook/searchads/AppleAdsWebTransport.h"
#include "stillbrook/store/Governor.h"
#include "stillbrook/store/Hosts.h"

namespace facadetest {

inline void useFakeWebApp(stillbrook::Wrenlow& w, const std::string& base, const std::string& certFile,
                          std::shared_ptr<stillbrook::TimeSource> time,
                          std::optional<stillbrook::ScopedHosts>& hosts) {
    stillbrook::Hosts table = stillbrook::Hosts::current();
    table.searchAdsWeb = base;
    hosts.emplace(table);
    auto transport = std::make_shared<stillbrook::AppleAdsWebTransport>();
    transport->trustOnly(certFile);
    w.appleAdsWebTransport = transport;
    w.appleAdsWebGovernor = std::make_shared<stillbrook::Governor>("web", 2.0, 40, 360, 18, 30, 300, time);
}

}  // namespace facadetest
