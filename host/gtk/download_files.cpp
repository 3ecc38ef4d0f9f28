/*
 * Follows a WebKit download from its start to the event that tells the page how it ended.
 * onDownloadStarted attaches one DownloadState to the download, and the three signal handlers
 * share it: the destination is reserved first, a failure is recorded if one occurs, and the
 * finished handler reports either outcome.
 */
#include "host_parts.hpp"

#include <glib/gstdio.h>

#include <string>

#include "basics/json.hpp"
#include "downloads.hpp"

namespace ordavia::gtk_host {
namespace {

// `path` stays empty until a file has been reserved, which tells the finished handler whether
// there is anything to delete.
struct DownloadState {
  std::string path;
  std::string fileName;
  std::string error;
  bool failed = false;
};

std::string downloadDirectory() {
  // GLib returns null when no download directory is configured, and keeps ownership of the string
  // otherwise.
  const char* special = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  std::string directory = special ? special : std::string(g_get_home_dir()) + "/Downloads";
  g_mkdir_with_parents(directory.c_str(), 0755);
  return directory;
}

void tellPage(WebKitWebView* view, const std::string& script) {
  if (view) webkit_web_view_evaluate_javascript(view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
}

gboolean onDecideDestination(WebKitDownload* download, gchar* suggested, gpointer data) {
  auto* state = static_cast<DownloadState*>(data);
  auto reserved = reserveDownloadFile(downloadDirectory(), suggested ? suggested : "");
  if (!reserved) {
    state->failed = true;
    // The reason is stored before cancelling, because the cancellation itself raises "failed" with
    // a more general message; onDownloadFailed keeps a text that is already there.
    state->error = reserved.error();
    webkit_download_cancel(download);
    return TRUE;
  }
  state->path = reserved->path;
  state->fileName = reserved->fileName;
  // The empty file was created exclusively for this download; it may now be filled.
  webkit_download_set_allow_overwrite(download, TRUE);
  webkit_download_set_destination(download, state->path.c_str());
  return TRUE;
}

void onDownloadFailed(WebKitDownload*, GError* error, gpointer data) {
  auto* state = static_cast<DownloadState*>(data);
  state->failed = true;
  if (state->error.empty()) state->error = error ? error->message : "download failed";
}

// WebKit emits "finished" after "failed" too, so both outcomes are reported here and the page gets
// one event per download.
void onDownloadFinished(WebKitDownload* download, gpointer data) {
  auto* state = static_cast<DownloadState*>(data);
  WebKitWebView* view = webkit_download_get_web_view(download);
  if (state->failed) {
    // Removes the reserved file, which may be empty or partly written.
    if (!state->path.empty()) g_unlink(state->path.c_str());
    tellPage(view, "window.dispatchEvent(new CustomEvent('ordavia-download-failed', {detail: {fileName: " +
                       json::quote(state->fileName) + ", error: " + json::quote(state->error) + "}}));");
  } else {
    // File names may be in any encoding; the display form is valid UTF-8, which the script text
    // needs.
    char* shown = g_filename_display_name(state->path.c_str());
    tellPage(view, "window.dispatchEvent(new CustomEvent('ordavia-download', {detail: {fileName: " +
                       json::quote(state->fileName) + ", path: " + json::quote(shown) + "}}));");
    g_free(shown);
  }
}

}  // namespace

void onDownloadStarted(WebKitWebContext*, WebKitDownload* download, gpointer) {
  auto* state = new DownloadState;
  // The download owns the state and deletes it when it is itself destroyed, so the handlers can
  // use the plain pointer.
  g_object_set_data_full(G_OBJECT(download), "ordavia-download", state,
                         [](gpointer p) { delete static_cast<DownloadState*>(p); });
  g_signal_connect(download, "decide-destination", G_CALLBACK(onDecideDestination), state);
  g_signal_connect(download, "failed", G_CALLBACK(onDownloadFailed), state);
  g_signal_connect(download, "finished", G_CALLBACK(onDownloadFinished), state);
}

}  // namespace ordavia::gtk_host
