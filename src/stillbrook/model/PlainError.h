#pragma once
// Any error of the system as the one plain sentence the user reads: error
// toasts, job failure texts, the MCP server's errors and command-line modes.
// The sentence always ends with its stop (asSentence).
#include <exception>
#include <string>

namespace stillbrook::PlainError {

std::string describe(const std::exception& error);
// For a caught `...`: the exception inside, or a generic sentence.
std::string describe(std::exception_ptr error);
// The sentence of an error that stopped work after part of it was written
// (the cause of a PartlyWrittenError): it never says that nothing was changed.
std::string describeAfterPart(const std::exception& error);

}  // namespace stillbrook::PlainError
