// The gazetteer tool's verbs: build (build_command.cpp) makes the database;
// search and verify (search_command.cpp, verify_command.cpp) read a finished one.
#pragma once

#include <vector>

#include "common/command.hpp"

namespace ordavia::gazetteer {

// The table main() runs.
const std::vector<args::Command>& commands();

// build --wards W.geojson --osm INPUT… --out FILE.dbz --built-at T …: build the database.
int cmdBuild(const args::Options& options);
// search --db FILE [--limit N] QUERY…: parse the typed query, run it, print JSON
// with the parse, the scored results and the time taken.
int cmdSearch(const args::Options& options);
// verify FILE | --db FILE: check the file against the format's invariants and
// print a JSON report; exit status 1 when an invariant is broken.
int cmdVerify(const args::Options& options);

}  // namespace ordavia::gazetteer
