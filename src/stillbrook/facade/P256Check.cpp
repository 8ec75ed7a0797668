// The P-256 key check: a throw-away token signed with the key.
#include "stillbrook/facade/P256Check.h"

#include <cstdint>

#include "stillbrook/asc/JWT.h"

namespace stillbrook {

bool P256Check::validate(const std::string& pem) {
    JWT::es256({{"alg", std::string("ES256")}}, {{"t", std::int64_t(1)}}, pem);
    return true;
}

}  // namespace stillbrook
