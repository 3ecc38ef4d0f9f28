// Build-time generator of the Unicode tables that folding and normalisation
// need, from the Unicode Character Database files of Debian's unicode-data:
//   UnicodeData.txt, SpecialCasing.txt, DerivedNormalizationProps.txt,
//   DerivedCoreProperties.txt.
// Usage: ordavia-unicode-gen <ucd-dir> <output.cpp>
// The output defines the arrays declared in unicode_tables.hpp.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

struct Range {
  uint32_t first;
  uint32_t last;
};

std::vector<std::string> splitFields(const std::string& line, char sep) {
  std::vector<std::string> out;
  std::string cur;
  for (char c : line) {
    if (c == sep) {
      out.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  out.push_back(cur);
  return out;
}

std::string trim(const std::string& s) {
  size_t a = s.find_first_not_of(" \t");
  if (a == std::string::npos) return "";
  size_t b = s.find_last_not_of(" \t");
  return s.substr(a, b - a + 1);
}

std::vector<uint32_t> parseCodePoints(const std::string& s) {
  std::vector<uint32_t> out;
  std::istringstream in(s);
  std::string tok;
  while (in >> tok) out.push_back(static_cast<uint32_t>(std::stoul(tok, nullptr, 16)));
  return out;
}

std::vector<Range> toRanges(const std::set<uint32_t>& cps) {
  std::vector<Range> out;
  for (uint32_t cp : cps) {
    if (!out.empty() && out.back().last + 1 == cp) {
      out.back().last = cp;
    } else {
      out.push_back({cp, cp});
    }
  }
  return out;
}

// Reads "XXXX..YYYY ; Property" lines of a derived-property file.
std::set<uint32_t> readProperty(const std::string& path, const std::string& property) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::set<uint32_t> cps;
  std::string line;
  while (std::getline(in, line)) {
    line = line.substr(0, line.find('#'));
    auto fields = splitFields(line, ';');
    if (fields.size() < 2 || trim(fields[1]) != property) continue;
    std::string range = trim(fields[0]);
    size_t dots = range.find("..");
    uint32_t a = static_cast<uint32_t>(std::stoul(range.substr(0, dots), nullptr, 16));
    uint32_t b = dots == std::string::npos ? a : static_cast<uint32_t>(std::stoul(range.substr(dots + 2), nullptr, 16));
    for (uint32_t cp = a; cp <= b; ++cp) cps.insert(cp);
  }
  return cps;
}

void writeRanges(std::ostream& out, const char* name, const std::vector<Range>& ranges) {
  out << "const CodeRange " << name << "[] = {\n";
  for (const auto& r : ranges) out << "  {0x" << std::hex << r.first << ", 0x" << r.last << std::dec << "},\n";
  out << "};\nconst size_t " << name << "Size = " << ranges.size() << ";\n\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: ordavia-unicode-gen <ucd-dir> <output.cpp>\n";
    return 2;
  }
  const std::string dir = argv[1];
  try {
    std::ifstream data(dir + "/UnicodeData.txt");
    if (!data) throw std::runtime_error("cannot read " + dir + "/UnicodeData.txt");

    std::map<uint32_t, uint8_t> ccc;
    std::map<uint32_t, std::vector<uint32_t>> canonical;  // one level, as in the file
    std::map<uint32_t, std::vector<uint32_t>> lower;
    std::set<uint32_t> letterOrNumber;

    std::string line;
    uint32_t rangeStart = 0;
    while (std::getline(data, line)) {
      auto f = splitFields(line, ';');
      if (f.size() < 15) continue;
      uint32_t cp = static_cast<uint32_t>(std::stoul(f[0], nullptr, 16));
      const std::string& name = f[1];
      const std::string& category = f[2];
      uint32_t first = cp;
      if (name.find(", First>") != std::string::npos) {
        rangeStart = cp;
        continue;
      }
      if (name.find(", Last>") != std::string::npos) first = rangeStart;
      for (uint32_t c = first; c <= cp; ++c) {
        if (category[0] == 'L' || category[0] == 'N') letterOrNumber.insert(c);
        int cls = std::stoi(f[3]);
        if (cls != 0) ccc[c] = static_cast<uint8_t>(cls);
      }
      if (!f[5].empty() && f[5][0] != '<') canonical[cp] = parseCodePoints(f[5]);
      if (!f[13].empty()) lower[cp] = parseCodePoints(f[13]);
    }

    // Full (unconditional) lower-case mappings override the simple ones.
    std::ifstream special(dir + "/SpecialCasing.txt");
    if (!special) throw std::runtime_error("cannot read " + dir + "/SpecialCasing.txt");
    while (std::getline(special, line)) {
      line = line.substr(0, line.find('#'));
      auto f = splitFields(line, ';');
      if (f.size() < 5) continue;
      if (!trim(f[4]).empty()) continue;  // conditional (language or context) mapping
      uint32_t cp = static_cast<uint32_t>(std::stoul(trim(f[0]), nullptr, 16));
      auto mapped = parseCodePoints(f[1]);
      if (mapped.size() == 1 && mapped[0] == cp) {
        lower.erase(cp);
      } else {
        lower[cp] = mapped;
      }
    }

    // Full recursive canonical decompositions.
    std::map<uint32_t, std::vector<uint32_t>> full;
    std::function<void(uint32_t, std::vector<uint32_t>&)> expand = [&](uint32_t cp, std::vector<uint32_t>& out) {
      auto it = canonical.find(cp);
      if (it == canonical.end()) {
        out.push_back(cp);
        return;
      }
      for (uint32_t c : it->second) expand(c, out);
    };
    for (const auto& [cp, parts] : canonical) {
      std::vector<uint32_t> out;
      expand(cp, out);
      full[cp] = out;
    }

    // Primary composites: two-element canonical decompositions that are not
    // excluded from composition.
    std::set<uint32_t> excluded = readProperty(dir + "/DerivedNormalizationProps.txt", "Full_Composition_Exclusion");
    struct Pair {
      uint32_t a, b, composite;
    };
    std::vector<Pair> pairs;
    for (const auto& [cp, parts] : canonical) {
      if (parts.size() == 2 && !excluded.count(cp)) pairs.push_back({parts[0], parts[1], cp});
    }
    std::sort(pairs.begin(), pairs.end(), [](const Pair& x, const Pair& y) {
      return x.a != y.a ? x.a < y.a : x.b < y.b;
    });

    std::set<uint32_t> cased = readProperty(dir + "/DerivedCoreProperties.txt", "Cased");
    std::set<uint32_t> caseIgnorable = readProperty(dir + "/DerivedCoreProperties.txt", "Case_Ignorable");

    std::ofstream out(argv[2]);
    if (!out) throw std::runtime_error(std::string("cannot write ") + argv[2]);
    out << "// Generated by ordavia-unicode-gen from the Unicode Character Database. Do not edit.\n";
    out << "#include \"search/core/unicode_tables.hpp\"\n\nnamespace ordavia::unicode_tables {\n\n";

    std::vector<Range> cccRanges;
    std::vector<uint8_t> cccValues;
    for (const auto& [cp, cls] : ccc) {
      if (!cccRanges.empty() && cccRanges.back().last + 1 == cp && cccValues.back() == cls) {
        cccRanges.back().last = cp;
      } else {
        cccRanges.push_back({cp, cp});
        cccValues.push_back(cls);
      }
    }
    out << "const ClassRange combiningClasses[] = {\n";
    for (size_t i = 0; i < cccRanges.size(); ++i) {
      out << "  {0x" << std::hex << cccRanges[i].first << ", 0x" << cccRanges[i].last << std::dec << ", "
          << int(cccValues[i]) << "},\n";
    }
    out << "};\nconst size_t combiningClassesSize = " << cccRanges.size() << ";\n\n";

    std::vector<uint32_t> pool;
    auto emitMappings = [&](const char* name, const std::map<uint32_t, std::vector<uint32_t>>& m) {
      out << "const Mapping " << name << "[] = {\n";
      for (const auto& [cp, parts] : m) {
        out << "  {0x" << std::hex << cp << std::dec << ", " << pool.size() << ", " << parts.size() << "},\n";
        pool.insert(pool.end(), parts.begin(), parts.end());
      }
      out << "};\nconst size_t " << name << "Size = " << m.size() << ";\n\n";
    };
    emitMappings("decompositions", full);
    emitMappings("lowerMappings", lower);
    out << "const char32_t mappingPool[] = {";
    for (size_t i = 0; i < pool.size(); ++i) {
      if (i % 12 == 0) out << "\n  ";
      out << "0x" << std::hex << pool[i] << std::dec << ",";
    }
    out << "\n};\n\n";

    out << "const CompositionPair compositions[] = {\n";
    for (const auto& p : pairs) {
      out << "  {0x" << std::hex << p.a << ", 0x" << p.b << ", 0x" << p.composite << std::dec << "},\n";
    }
    out << "};\nconst size_t compositionsSize = " << pairs.size() << ";\n\n";

    writeRanges(out, "letterOrNumberRanges", toRanges(letterOrNumber));
    writeRanges(out, "casedRanges", toRanges(cased));
    writeRanges(out, "caseIgnorableRanges", toRanges(caseIgnorable));
    out << "}  // namespace ordavia::unicode_tables\n";
    if (!out) throw std::runtime_error(std::string("cannot write ") + argv[2]);
  } catch (const std::exception& e) {
    std::cerr << "ordavia-unicode-gen: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
