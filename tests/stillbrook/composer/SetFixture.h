#pragma once
// A screenshot set of numbered empty shots (ids from 1) in the languages.
#include <string>
#include <utility>
#include <vector>

#include "stillbrook/composer/ShotSet.h"

namespace composerfixture {

inline stillbrook::ShotSet setOf(int shots, std::vector<std::string> locales = {"en-US"}) {
    stillbrook::ShotSet set;
    set.id = 1;
    set.locales = std::move(locales);
    for (int i = 0; i < shots; ++i) {
        stillbrook::Shot s;
        s.id = i + 1;
        s.position = i;
        set.shots.push_back(s);
    }
    return set;
}

}  // namespace composerfixture
