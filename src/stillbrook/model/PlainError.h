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

// An error from outside the family (the standard library's, another
// library's) has no sentence for a user: describe() gives a plain one and
// hands its own text here. The log sets it when it starts, so the text is
// kept where a developer reads it.
using ForeignText = void (*)(const std::string& text);
void setForeignTextLog(ForeignText log);

// The sentence a user reads for an error of no kind the program knows.
inline constexpr const char* unexpectedSentence = "Something unexpected went wrong; the log has the details.";

}  // namespace stillbrook::PlainError
