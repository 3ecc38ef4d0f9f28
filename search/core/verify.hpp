// Checks a gazetteer database against the invariants of its format: header
// settings, schema, meta keys, every row's derived columns and the FTS5 index.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace ordavia {

struct VerifyReport {
  std::vector<std::string> errors;    // broken invariants (the first few per rule)
  std::vector<std::string> warnings;  // departures from the shipped file that the search tolerates
  std::map<std::string, long> kindCounts;
  long rows = 0;
  bool ok() const { return errors.empty(); }
  // The report as JSON: {"ok":…, "rows":…, "kinds":{…}, "errors":[…], "warnings":[…]}.
  std::string toJson() const;
};

// Verifies a plain database image (gunzip first).
VerifyReport verifyGazetteer(std::string_view databaseBytes);

}  // namespace ordavia
