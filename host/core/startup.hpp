#pragma once
// Start-up up to the window: the per-run bridge key, the scripts that carry it,
// the configuration (built on a thread with a large stack) and the asset table.
// Whatever fails here ends the program with one line on the error stream.
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bundle/asset_bundle.hpp"
#include "config.hpp"
#include "basics/expected.hpp"

namespace ordavia {

/// The exit status of a program that could not start.
inline constexpr int kStartFailureStatus = 101;
/// The stack the configuration is built on.
inline constexpr std::size_t kConfigStackSize = 8u * 1024 * 1024;

/// The line written to the error stream when the application cannot start.
std::string startFailureLine(std::string_view why);

/// Everything the window needs, prepared before it opens.
struct PreparedHost {
  HostConfig config;
  AssetBundle web;
  std::string bridgeKey;
  std::vector<std::string> scripts;  // the host's own, then the driver's, in injection order
};

/// Runs `work` to completion on a thread with a stack of `stackSize` bytes; false if
/// no such thread could be made.
using RunOnStack = std::function<bool(std::size_t stackSize, const std::function<void()>& work)>;

/// Key → scripts for window "main" on `osName` (plus `driverScripts`) → configuration
/// on an 8 MiB thread → the web table. On failure, the complete line (ending in a
/// newline) to write to the error stream.
Expected<PreparedHost> prepareHost(std::span<const std::uint8_t> web, std::string_view osName,
                                   const std::vector<std::string>& driverScripts, const RunOnStack& runOnStack);

}  // namespace ordavia
