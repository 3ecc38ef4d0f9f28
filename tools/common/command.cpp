/*
 * Dispatches a tool's command line: the verb is looked up in the command table, its options are
 * parsed and checked against the verb's own list, and only then does its function run. Wrong calls
 * end in kUsage with help on standard error.
 */
#include "common/command.hpp"

#include <iostream>

namespace ordavia::args {

std::string usage(std::string_view tool, const Command& command) {
  std::string line = "usage: ";
  line += tool;
  line += ' ';
  line += command.name;
  if (!command.synopsis.empty()) {
    line += ' ';
    line += command.synopsis;
  }
  return line;
}

int runCommand(std::string_view tool, const std::vector<Command>& commands, int argc, char** argv) {
  // Without a verb this is empty, which later leaves out the "unknown command" line and prints
  // just the list.
  const std::string_view verb = argc >= 2 ? argv[1] : "";
  for (const Command& command : commands) {
    if (command.name != verb) continue;
    // Parsing starts at 2, past the program name and the verb.
    const Options options(argc, argv, 2);
    if (std::string unknown = options.firstUnknown(command.options); !unknown.empty()) {
      std::cerr << tool << ' ' << command.name << ": unknown option --" << unknown
                << " (a word that starts with -- goes after a lone --)\n"
                << usage(tool, command) << "\n";
      return kUsage;
    }
    const int status = command.run(options);
    // Other statuses pass through silently; a verb reports its own failures.
    if (status == kUsage) std::cerr << usage(tool, command) << "\n";
    return status;
  }
  if (!verb.empty()) std::cerr << tool << ": unknown command " << verb << "\n";
  std::cerr << "usage: " << tool << " COMMAND [options]\n";
  for (const Command& command : commands) std::cerr << "  " << command.name << "\t" << command.summary << "\n";
  return kUsage;
}

}  // namespace ordavia::args
