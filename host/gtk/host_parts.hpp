#pragma once
// The parts of the GTK / WebKitGTK host and the state they share. Each part is
// a file of its own: the local protocol (local_scheme.cpp), files dropped on
// the window (window_drops.cpp), the bridge endpoint (bridge_endpoint.cpp),
// navigation and the view's policies (view_policy.cpp), downloads
// (download_files.cpp), the room left for the page's storage
// (storage_space.cpp) and the window itself (host_window.cpp); host_app.cpp
// starts them in order.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>
#include <vector>

#include "basics/expected.hpp"
#include "bundle/asset_bundle.hpp"
#include "config.hpp"
#include "drops.hpp"
#include "host_app.hpp"
#include "navigation.hpp"

namespace ordavia::gtk_host {

// Files dragged onto the window. WebKitGTK tells the page about a file drop but
// leaves its FileList empty, so the host keeps the local files of the drag under
// way and, once they are dropped, lets the page list them through the bridge and
// read them through the local protocol.
struct DropState {
  GdkDragContext* drag = nullptr;  // the drag under way (a reference is held)
  std::vector<std::string> offered;  // its local files, as the drag source listed them
  DroppedFiles dropped;  // the files of that drag, once dropped on the page
};

struct Host {
  HostConfig config;
  AssetBundle web;
  std::string bridgeKey;
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  DropState drop{};
  UserNavigations userNavigations{};  // main loop only
};

// The local origin's scheme handler: assets of the web table, and dropped files.
void onLocalRequest(WebKitURISchemeRequest* request, gpointer host);

// Follows drags onto the view so that dropped local files become readable.
void watchDrops(Host& host);
// Answers "drop.files" with the files of the last drop.
void answerDropCommand(Host& host, JSCContext* context, WebKitScriptMessageReply* reply);

// The folders of the web view's storage (named after the identifier, so they survive restarts and updates).
std::string webDataDirectory(const HostConfig& config);
std::string webCacheDirectory(const HostConfig& config);
// Answers "storage.free" with the bytes left on the volume of the web view's storage.
void answerStorageFreeCommand(Host& host, JSCContext* context, WebKitScriptMessageReply* reply);

// The page's messages through the bridge endpoint.
gboolean onBridgeMessage(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer host);

// Navigation, response, permission and context-menu policies of the view, and
// its recovery when the web process ends.
void applyViewPolicies(Host& host);

// Downloads started by the page: saved under a fresh name in the user's download folder.
void onDownloadStarted(WebKitWebContext*, WebKitDownload* download, gpointer host);

// Creates the web view and the window around it and loads the entry page.
Expected<bool> openWindow(Host& host, const EmbeddedAssets& assets, const std::vector<std::string>& scripts);

}  // namespace ordavia::gtk_host
