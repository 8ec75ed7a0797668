// fuzz-areas: searchads
// The Search Ads account file a user picks, and the stored identifiers read
// back from the settings table.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "stillbrook/model/JSON.h"
#include "stillbrook/searchads/AppleAdsAccount.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (auto config = stillbrook::JSON::parseOutside(text)) {
        auto credentials = stillbrook::AppleAdsAccount::fromConfig(*config);
        stillbrook::AppleAdsAccount::keyPath(
            "/home/user/account.json", stillbrook::AppleAdsAccount::configValue(*config, "private_key"));
        stillbrook::AppleAdsCredentials::fromJson(credentials.toJson());
    }
    stillbrook::AppleAdsCredentials::fromJson(text);
    return 0;
}
