// Command-line options of the data tools: "--name value" pairs (a name may repeat)
// and "--flag" switches.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace ordavia::args {

class Options {
 public:
  // Parses argv[first..]; an option without a following value (or followed by another
  // option) is a switch with the value "1". Bare words, and every word after a lone
  // "--", are kept as positionals.
  Options(int argc, char** argv, int first);
  // Last value of an option, or `fallback`.
  std::string get(const std::string& name, const std::string& fallback = "") const;
  // Every value of a repeated option, in order.
  std::vector<std::string> all(const std::string& name) const;
  bool has(const std::string& name) const { return values_.count(name) > 0; }
  const std::vector<std::string>& positionals() const { return positionals_; }
  // The first option given that is not among `known` ("" when all are known).
  std::string firstUnknown(const std::vector<std::string>& known) const;

 private:
  std::map<std::string, std::vector<std::string>> values_;
  std::vector<std::string> positionals_;
};

}  // namespace ordavia::args
