#pragma once
#include "stillbrook/model/Error.h"

namespace stillbrook {

// Work that did not run, or stopped, because an outside service did not
// answer or sent what cannot be read (a store page, a report too large to
// hold). Not a refusal: trying again later may work. Its text is the whole
// sentence, saying what was and was not changed.
class OutsideReadError : public Error {
public:
    using Error::Error;
};

}  // namespace stillbrook
