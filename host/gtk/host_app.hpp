#pragma once
// The desktop host: key → bridge scripts → configuration (on an 8 MiB thread) →
// window with its web view → message loop.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace ordavia {

/// The tables compiled into an executable.
struct EmbeddedAssets {
  std::span<const std::uint8_t> web;    // the web application, served on the local origin
  std::span<const std::uint8_t> icons;  // the window icon as PNGs of several sizes
};

/// Runs the host until its window is closed. Returns the process exit status: 0 after
/// the window closed, 101 when the configuration could not be built or the
/// application could not start (the reason is written to the error stream).
/// `driverScripts` are injected after the host's own scripts: a test executable uses
/// them to drive the page; the shipped executable has none.
int runHost(const EmbeddedAssets& assets, const std::vector<std::string>& driverScripts = {});

}  // namespace ordavia
