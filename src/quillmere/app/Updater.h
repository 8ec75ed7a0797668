#pragma once
// The software-update driver's side of the program. This build carries no
// update component, so it is never configured: the window's driver never
// starts and the headless probe says why and ends with status 2.
#include <iosfwd>
#include <string_view>

namespace quillmere {

class Updater {
public:
    // The two entries of the program's information file that an update
    // component needs: where the signed feed is, and the key its downloads
    // are checked against.
    static constexpr std::string_view feedEntry = "UpdateFeedURL";
    static constexpr std::string_view publicKeyEntry = "UpdatePublicKey";

    // Whether the program runs from an installed package whose information
    // file names both entries. Always false in a build without an update
    // component.
    static bool configured();
};

// The headless update check of --update-probe [--install].
namespace UpdateProbe {

// Prints its lines and answers the exit status: 2 when the program is not
// configured for updates.
int run(bool install, std::ostream& out);

}  // namespace UpdateProbe
}  // namespace quillmere
