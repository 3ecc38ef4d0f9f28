// The pack manifest (data/packs.json): the three offline packs with each file's size
// and SHA-256 read from the built files.
#pragma once

#include <string>
#include <vector>

namespace ordavia::packs {

struct PackDef {
  std::string id, title, description, license;
  std::vector<std::string> files;  // paths relative to the public root, in download order
};

// The shipped packs: basemap (15 glyph files, the archive, 8 sprite files),
// gazetteer, reference layers.
std::vector<PackDef> default_packs();

// A pack's version: the first 8 hex digits of SHA-256 over each file's path and
// digest, so any change of content or file list gives a new version.
std::string pack_version(const std::vector<std::pair<std::string, std::string>>& path_and_sha256);

// Reads every file under `public_dir` and returns the manifest JSON text. `generated_at`
// is an ISO 8601 UTC timestamp with milliseconds, `built_at` a YYYY-MM-DD date.
// A missing file is an error (message in `error`).
std::string manifest_json(const std::string& public_dir, const std::vector<PackDef>& packs,
                          const std::string& generated_at, const std::string& built_at, std::string& error);

}  // namespace ordavia::packs
