// Building a Windows command line that the C runtime of the started
// program splits back into exactly the arguments given.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kanaro::platform::win32 {

// One argument as the C runtime's splitting rules read it back: left bare
// when it holds no space, tab or quote and is not empty; otherwise in
// quotes, with each quote preceded by a backslash and each run of
// backslashes before a quote (or before the closing quote) doubled.
// Nothing else is special to the runtime, so & | ^ % ; stay as they are.
// Example: L"a b\\" gives L"\"a b\\\\\"".
std::wstring quoteArgument(std::wstring_view argument);

// The command line for `arguments`, the program's name first, each quoted
// by quoteArgument and separated by one space.
// Example: {L"Txt2Clip.exe", L"my out.txt"} gives L"Txt2Clip.exe \"my out.txt\"".
std::wstring buildCommandLine(const std::vector<std::wstring>& arguments);

}  // namespace kanaro::platform::win32
