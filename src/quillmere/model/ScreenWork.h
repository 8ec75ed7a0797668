#pragma once
// The work a screen hands to the model's pool (AppModel::inBackground, run,
// readQuietly, ScreenReads::start): made by the screen's area model, which
// alone names the facade's parts it calls, while the screen keeps how the
// answer shows. It runs on a worker, never on the GUI thread.
#include <functional>

namespace stillbrook {
class Wrenlow;
}

namespace quillmere {

template <typename Result>
using ScreenWork = std::function<Result(stillbrook::Wrenlow&)>;

}  // namespace quillmere
