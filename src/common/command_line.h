#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"

// Windows command lines, built so that each argument arrives as exactly one
// argument and never as anything else.
namespace tidora::cmdline {

// One argument by the rules CommandLineToArgvW and the C runtime parse:
// quoted when empty or holding a blank or a quote; quotes and the
// backslashes before them escaped.
std::string quoteArgument(std::string_view argument);

// "<program>" arg1 arg2 ... for an ordinary executable.
std::string commandLine(std::string_view program, const std::vector<std::string>& arguments);

// The command line that runs a batch file through cmd.exe: cmd's own
// parsing (&, |, <, >, ^, %VAR%) is defused by quoting every argument that
// holds anything but plain characters, doubling quotes and breaking up "%".
// Arguments with line breaks or NUL cannot be passed safely and are refused.
Result<std::string> batchCommandLine(std::string_view cmdExe, std::string_view script,
                                     const std::vector<std::string>& arguments);

bool isBatchFile(std::string_view path);

}  // namespace tidora::cmdline
