// The verbs of a data tool ("gazetteer search …", "ordavia-basemap pack …"):
// each is a name, a synopsis, the options it takes and what it runs. The
// tool's main() hands its table and argv to runCommand, which picks the verb,
// parses the options once and refuses any the verb does not take.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/args.hpp"

namespace ordavia::args {

// What a verb returns when it was called wrongly: runCommand then prints its usage.
inline constexpr int kUsage = 2;

struct Command {
  std::string_view name;
  std::string_view summary;   // what it does, one line of the tool's list of verbs
  std::string_view synopsis;  // its arguments, as the usage line shows them
  std::vector<std::string> options;  // every option it takes (names without "--")
  int (*run)(const Options& options);
};

// "usage: TOOL VERB SYNOPSIS".
std::string usage(std::string_view tool, const Command& command);

// Runs the verb argv[1] names with the options argv[2..] and returns its exit
// status. An option the verb does not take is refused with status 2 before it
// runs (a word that starts with "--" goes after a lone "--"); a missing or
// unknown verb prints the list of verbs, status 2; a verb returning kUsage has
// its usage line printed. Messages go to standard error.
int runCommand(std::string_view tool, const std::vector<Command>& commands, int argc, char** argv);

}  // namespace ordavia::args
