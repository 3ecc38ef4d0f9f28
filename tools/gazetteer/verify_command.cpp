/*
 * Checks one database file and prints the report on stdout, whether or not invariants hold. An
 * unreadable file gives only a message on stderr; both failures exit with status 1.
 */
#include <iostream>

#include "gazetteer/commands.hpp"
#include "search/core/database_file.hpp"
#include "basics/gzip.hpp"
#include "search/core/verify.hpp"

namespace ordavia::gazetteer {

int cmdVerify(const args::Options& o) {
  // The first positional is the fallback for --db.
  std::string path = o.get("db", o.positionals().empty() ? "" : o.positionals().front());
  if (path.empty()) return args::kUsage;
  auto bytes = readDatabaseFile(path);
  if (!bytes) {
    std::cerr << "gazetteer verify: " << bytes.error() << "\n";
    return 1;
  }
  VerifyReport report = verifyGazetteer(*bytes);
  std::cout << report.toJson() << "\n";
  if (!report.ok()) std::cerr << "gazetteer verify: " << report.errors.size() << " broken invariant(s) in " << path << "\n";
  return report.ok() ? 0 : 1;
}

}  // namespace ordavia::gazetteer
