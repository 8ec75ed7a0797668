#pragma once
// The one error of the simulator tools: a failed command with the sentence the
// user reads, or the tools missing altogether.
#include <string>

#include "stillbrook/model/Error.h"

namespace stillbrook {

class SimError : public Error {
public:
    enum class Kind { failed, noXcode };

    static SimError failed(std::string sentence) { return SimError(Kind::failed, std::move(sentence)); }
    static SimError noXcode() { return SimError(Kind::noXcode, noXcodeSentence); }

    Kind kind() const { return kind_; }
    bool operator==(const SimError& other) const {
        return kind_ == other.kind_ && description() == other.description();
    }

    static constexpr const char* noXcodeSentence =
        "Capturing from Simulator needs Xcode. Install it from the Mac App Store, open it once, then come "
        "back.";

private:
    SimError(Kind kind, std::string sentence) : Error(sentence), kind_(kind) {}
    Kind kind_;
};

}  // namespace stillbrook
