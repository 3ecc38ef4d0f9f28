// The gazetteer tool's verbs that read a finished database (search, verify).
#pragma once

#include "common/args.hpp"

namespace ordavia::gazetteer {

// search --db FILE [--limit N] QUERY…: parse the typed query, run it, print JSON
// with the parse, the scored results and the time taken.
int cmdSearch(const args::Options& options);
// verify FILE | --db FILE: check the file against the format's invariants and
// print a JSON report; exit status 1 when an invariant is broken.
int cmdVerify(const args::Options& options);

}  // namespace ordavia::gazetteer
