#pragma once
// The process entry: reads the command line and the environment, answers
// --version, settles the database path (moving the former product's data
// folder when needed), the secret store, the frozen clock and the log, then
// runs exactly one role and answers the process's exit status.
#include <iosfwd>

#include "quillmere/app/Launch.h"

namespace quillmere::Entry {

int main(const Arguments& args, const Environment& env, std::ostream& out, std::ostream& err);

}  // namespace quillmere::Entry
