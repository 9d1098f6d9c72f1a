// What the programs print for --help and --version.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kanaro::app {

enum class InfoRequest { help, version };

// --help or --version, when an argument after the program's name is
// exactly one of them (the first that is counts); nothing otherwise, and
// then every argument keeps its meaning ("--helpme" is the '-' switch).
std::optional<InfoRequest> infoRequest(const std::vector<std::string>& arguments);

// The synopsis and the option table of `program` ("kanaro" or
// "kanaro-pipe"), in UTF-8, ending with a line end.
std::string usageText(std::string_view program);

// "`program` VERSION" and a line end.
// Example: versionText("kanaro") gives "kanaro 1.4\n".
std::string versionText(std::string_view program);

// The text that `request` prints.
std::string infoText(InfoRequest request, std::string_view program);

}  // namespace kanaro::app
