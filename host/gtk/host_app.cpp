#include "host_app.hpp"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "host_parts.hpp"
#include "startup.hpp"

namespace ordavia {
namespace {

using gtk_host::Host;

// Runs `work` on a thread of its own with a stack of `stackSize` bytes.
bool runOnStack(std::size_t stackSize, const std::function<void()>& work) {
  pthread_attr_t attributes;
  pthread_t thread;
  if (pthread_attr_init(&attributes) != 0) return false;
  const bool made = pthread_attr_setstacksize(&attributes, stackSize) == 0 &&
                    pthread_create(&thread, &attributes, [](void* job) -> void* {
                      (*static_cast<const std::function<void()>*>(job))();
                      return nullptr;
                    }, const_cast<std::function<void()>*>(&work)) == 0;
  pthread_attr_destroy(&attributes);
  if (made) pthread_join(thread, nullptr);
  return made;
}

// The page's own painting (the side panel, its text and icons, the buttons over the
// map) is done by the processor; the map still draws with WebGL. Painted through
// OpenGL, each kind of shape, shadow, clip and gradient needs a shader program of its
// own; on a software OpenGL (llvmpipe: no graphics driver, a virtual machine) the
// first start compiled about seventy of them, 1.5 s of processor time, and the map's
// next frame waited for that painting. On the processor the same painting takes tens
// of milliseconds. A value already in the environment is kept. Set before the web
// process starts, which inherits it.
void paintPageOnProcessor() { setenv("WEBKIT_SKIA_GPU_PAINTING_THREADS", "0", 0); }

int startFailed(const std::string& why) {
  std::fputs(startFailureLine(why).c_str(), stderr);
  return kStartFailureStatus;
}

}  // namespace

int runHost(const EmbeddedAssets& assets, const std::vector<std::string>& driverScripts) {
  // 1–4: key, scripts, configuration and the web table (the OS name is fixed).
  auto prepared = prepareHost(assets.web, "linux", driverScripts, runOnStack);
  if (!prepared) {
    std::fputs(prepared.error().c_str(), stderr);
    return kStartFailureStatus;
  }
  // Requests may still be answered on worker threads when the loop ends, so the host
  // state lives until the process ends and is deliberately never freed.
  Host& host = *new Host{std::move(prepared->config), std::move(prepared->web), std::move(prepared->bridgeKey)};
  const std::vector<std::string> scripts = std::move(prepared->scripts);
  g_set_prgname(host.config.identifier.c_str());
  gdk_set_program_class(host.config.identifier.c_str());
  g_set_application_name(host.config.window.title.c_str());
  paintPageOnProcessor();
  // No arguments reach GTK: the program has no command-line behaviour.
  if (!gtk_init_check(nullptr, nullptr)) return startFailed("cannot open the display");
  auto opened = gtk_host::openWindow(host, assets, scripts);
  if (!opened) return startFailed(opened.error());

  // 5: until the window is closed.
  gtk_main();
  return 0;
}

}  // namespace ordavia
