// fuzz-areas: model markets store db
// The strict record decoders and the JSON readers: any bytes, read as the
// system's own stored text and as outside JSON, into every record. A record
// that reads must write (never "null", never an exception in a noexcept hash)
// and read back.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include <nlohmann/json.hpp>

#include "stillbrook/db/Denylist.h"
#include "stillbrook/db/RowStores.h"
#include "stillbrook/db/WrenlowSettings.h"
#include "stillbrook/markets/ProbeReading.h"
#include "stillbrook/markets/Storefront.h"
#include "stillbrook/markets/StorefrontIndex.h"
#include "stillbrook/model/JSON.h"
#include "stillbrook/model/Records.h"
#include "stillbrook/store/Governor.h"

using namespace stillbrook;

namespace {

template <typename T>
void readAs(std::string_view text, const std::optional<nlohmann::json>& outside) {
    std::optional<T> stored = JSON::decode<T>(text);
    if (outside) {
        try {
            (void)T::fromJson(*outside);
        } catch (const nlohmann::json::exception&) {
            std::abort();  // a strict decoder must not throw on a mistyped tree
        }
    }
    if (!stored) return;
    (void)std::hash<T>{}(*stored);
    std::string written = JSON::encode(*stored);
    if (written == "null" || !JSON::decode<T>(written)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::optional<nlohmann::json> outside = JSON::parseOutside(text);
    if (outside) {
        (void)JSON::write(*outside);
        (void)JSON::string(*outside, true);
    }
    (void)JSON::parseOutsideOrdered(text);
    readAs<StoreApp>(text, outside);
    readAs<CheckRecord>(text, outside);
    readAs<Listing>(text, outside);
    readAs<Keyword>(text, outside);
    readAs<TrackedApp>(text, outside);
    readAs<Folder>(text, outside);
    readAs<Job>(text, outside);
    readAs<JobDetail>(text, outside);
    readAs<CellRunParams>(text, outside);
    readAs<ChatMessage>(text, outside);
    readAs<ProposedAction>(text, outside);
    readAs<ChangeEntry>(text, outside);
    readAs<Storefront>(text, outside);
    readAs<ProbeReading>(text, outside);
    readAs<IndexClaim>(text, outside);
    readAs<GovernorState>(text, outside);
    readAs<WrenlowSettings>(text, outside);
    readAs<NeverTrack>(text, outside);
    readAs<SettingRows::ASCAccount>(text, outside);
    return 0;
}
