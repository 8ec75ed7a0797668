// fuzz-areas: store model
// The Google Play page readers: search page packages and apps, consent wall,
// details page. Every package kept has the package-name form.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "stillbrook/store/Parsers.h"
#include "stillbrook/store/StoreError.h"

using namespace stillbrook;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string html = Parsers::utf8Lossy(std::string_view(reinterpret_cast<const char*>(data), size));
    (void)Parsers::isConsentWall(html);
    PlayPackages found = Parsers::playSearch(html);
    if (found.parsed == "href")
        for (const std::string& package : found.packages)
            if (!Parsers::isPackageName(package)) std::abort();
    try {
        (void)Parsers::playSearchChecked(html);
    } catch (const StoreError&) {
    }
    (void)Parsers::playSearchApps(html);
    (void)Parsers::playDetails(html, "com.example.app");
    return 0;
}
