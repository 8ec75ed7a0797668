// The never-track list as a screen that edits it reads it.
#include "stillbrook/db/Database.h"
#include "stillbrook/db/Denylist.h"
#include "stillbrook/db/Repo.h"
#include "stillbrook/model/JSON.h"

namespace stillbrook {

NeverTrack Repo::storedNeverTrack() {
    auto row = db_.one("SELECT value FROM settings WHERE key=?", {"never_track"});
    auto strings = JSON::decode<std::vector<std::string>>(row ? (*row)["value"].string() : std::nullopt);
    if (!strings) return NeverTrack();
    return NeverTrack(*strings);
}

}  // namespace stillbrook
