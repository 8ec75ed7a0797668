#pragma once
// Hashing of the analysis value types: every stored field, in order.
#include "stillbrook/model/Hashing.h"

namespace stillbrook::scoring_detail {

using Hashing::hashFields;
using Hashing::hashOf;

}  // namespace stillbrook::scoring_detail
