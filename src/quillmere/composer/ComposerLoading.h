#pragma once
// How the composer's set comes in from the database: the first read (or, the
// first time, the making) of the set on a worker, with the colour of the
// app's icon a new set starts from, and what each save stored (the ids given
// to new shots, the selection kept on a shot that is gone).
#include <optional>

#include "stillbrook/composer/ShotSet.h"
#include "stillbrook/composerbase/RGB.h"

namespace quillmere {

class ComposerState;

class ComposerLoading {
public:
    explicit ComposerLoading(ComposerState& state);

    // Starts the first read of the set; the state announces when it is back.
    void load();
    // Whether the first read of the set is still on its way.
    bool loading() const { return loading_; }
    // The mean colour of the app's icon, when it has one.
    const std::optional<stillbrook::RGB>& iconColor() const { return iconColor_; }
    // Takes in what a save stored: the ids of new shots and the selection.
    void takeStored(const stillbrook::ShotSet& before, stillbrook::ShotSet stored);

private:
    // Takes in the set the first read found or made.
    void takeLoaded(std::optional<stillbrook::ShotSet> set);

    ComposerState& state_;
    bool loading_ = false;
    std::optional<stillbrook::RGB> iconColor_;
};

}  // namespace quillmere
