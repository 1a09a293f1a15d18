#pragma once
// The error reporter: every failure of the program ends here. It shows what went wrong (or
// nothing for the expected "not found" answers), repairs what it can, leaves the code in
// ErrorFlag and returns, so the failing routine goes on with its next step.

#include <string>

#include "taviro/Program.h"

namespace taviro {

// Error numbers with a meaning of their own in the program's code.
namespace ErrorCode {
inline constexpr int Overflow = 6;  // a number too big for its variable
inline constexpr int OutOfMemory = 7;
inline constexpr int TooMuchData = 9;
inline constexpr int TypeMismatch = 13;  // a letter where a number is expected
inline constexpr int InputPastEnd = 62;  // a file that ends early
inline constexpr int FileNotFound = 53;
inline constexpr int DiskNotReady = 71;
}  // namespace ErrorCode

// The message shown for a code, "" for the codes that show none (and for the generic line).
std::string ErrorMessage(int code);

void ReportError(Program& program, int code);

// Makes ReportError the program's reporter (Program::ReportError and the gateway's failures).
void InstallErrorReporter(Program& program);

}  // namespace taviro
