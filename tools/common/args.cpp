/*
 * Sorts the words of a command line into named values and positionals in one pass, then answers
 * lookups from those two stores. Values of a repeated name pile up in order, so one lookup can
 * return the last and another the whole list.
 */
#include "common/args.hpp"

#include <algorithm>

namespace ordavia::args {

Options::Options(int argc, char** argv, int first) {
  for (int i = first; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--") {
      for (++i; i < argc; ++i) positionals_.push_back(argv[i]);
      break;
    }
    if (a.rfind("--", 0) == 0 && a.size() > 2) {
      std::string name = a.substr(2);
      // Only the first "=" splits: "--a=b=c" stores "b=c" under "a", and "--a=" stores an empty
      // value.
      size_t eq = name.find('=');
      if (eq != std::string::npos) {
        values_[name.substr(0, eq)].push_back(name.substr(eq + 1));
      } else if (i + 1 < argc && std::string(argv[i + 1]).rfind("--", 0) != 0) {
        values_[name].push_back(argv[++i]);
      } else {
        values_[name].push_back("1");
      }
    } else {
      positionals_.push_back(a);
    }
  }
}

std::string Options::get(const std::string& name, const std::string& fallback) const {
  auto it = values_.find(name);
  return it == values_.end() || it->second.empty() ? fallback : it->second.back();
}

std::vector<std::string> Options::all(const std::string& name) const {
  auto it = values_.find(name);
  return it == values_.end() ? std::vector<std::string>{} : it->second;
}

std::string Options::firstUnknown(const std::vector<std::string>& known) const {
  // The map is ordered by name, so among several unknown options the alphabetically first is
  // reported.
  for (const auto& [name, values] : values_) {
    if (std::find(known.begin(), known.end(), name) == known.end()) return name;
  }
  return "";
}

}  // namespace ordavia::args
