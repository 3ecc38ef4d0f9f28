#include "host_app.hpp"

#include <glib/gstdio.h>
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <pthread.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bridge.hpp"
#include "bundle/asset_bundle.hpp"
#include "config.hpp"
#include "downloads.hpp"
#include "drops.hpp"
#include "json_text.hpp"
#include "navigation.hpp"
#include "platform.hpp"
#include "protocol.hpp"
#include "startup.hpp"

namespace ordavia {
namespace {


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

// ---- local protocol -------------------------------------------------------------

struct PendingRequest {
  const Host* host;
  std::string uri;
  std::string origin;
};

void answerInThread(GTask* task, gpointer, gpointer data, GCancellable*) {
  auto* pending = static_cast<PendingRequest*>(data);
  auto answer = answerAssetRequest(pending->host->web, pending->host->config, pending->uri, pending->origin);
  if (!answer) {
    g_task_return_new_error(task, G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "%s", answer.error().c_str());
    return;
  }
  g_task_return_pointer(task, new AssetResponse(std::move(*answer)),
                        [](gpointer p) { delete static_cast<AssetResponse*>(p); });
}

void finishRequest(GObject*, GAsyncResult* result, gpointer data) {
  auto* request = WEBKIT_URI_SCHEME_REQUEST(data);
  GError* error = nullptr;
  std::unique_ptr<AssetResponse> answer(static_cast<AssetResponse*>(g_task_propagate_pointer(G_TASK(result), &error)));
  if (!answer) {
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    g_object_unref(request);
    return;
  }
  auto* body = new std::vector<std::uint8_t>(std::move(answer->body));
  GBytes* bytes = g_bytes_new_with_free_func(body->data(), body->size(),
                                             [](gpointer p) { delete static_cast<std::vector<std::uint8_t>*>(p); }, body);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  webkit_uri_scheme_response_set_content_type(response, answer->contentType.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : answer->headers) soup_message_headers_append(headers, name.c_str(), value.c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
  g_object_unref(request);
}

// ---- dropped files through the local protocol ------------------------------------------

struct DropStreamJob {
  DroppedFileToServe file;
};

void openDroppedInThread(GTask* task, gpointer, gpointer data, GCancellable* cancellable) {
  const auto* job = static_cast<DropStreamJob*>(data);
  GFile* file = g_file_new_for_path(job->file.path.c_str());
  GError* error = nullptr;
  GFileInputStream* stream = g_file_read(file, cancellable, &error);
  g_object_unref(file);
  if (!stream) {
    g_task_return_error(task, error);
    return;
  }
  // The page checked the listed size against its limit before it asked: a file that
  // has changed since is refused rather than read at whatever size it now has.
  GFileInfo* info = g_file_input_stream_query_info(stream, G_FILE_ATTRIBUTE_STANDARD_SIZE "," G_FILE_ATTRIBUTE_STANDARD_TYPE,
                                                   cancellable, &error);
  const bool same = info && g_file_info_get_file_type(info) == G_FILE_TYPE_REGULAR &&
                    static_cast<std::uint64_t>(g_file_info_get_size(info)) == job->file.size;
  if (info) g_object_unref(info);
  if (!same) {
    g_object_unref(stream);
    if (error) g_task_return_error(task, error);
    else g_task_return_new_error(task, G_IO_ERROR, G_IO_ERROR_FAILED, "the dropped file changed after it was listed");
    return;
  }
  g_task_return_pointer(task, stream, g_object_unref);
}

void finishDroppedRequest(GObject*, GAsyncResult* result, gpointer data) {
  auto* request = WEBKIT_URI_SCHEME_REQUEST(data);
  auto* job = static_cast<DropStreamJob*>(g_task_get_task_data(G_TASK(result)));
  GError* error = nullptr;
  auto* stream = static_cast<GInputStream*>(g_task_propagate_pointer(G_TASK(result), &error));
  if (!stream) {
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    g_object_unref(request);
    return;
  }
  // The view reads the file from the stream piece by piece as the page consumes it.
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(job->file.size));
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  webkit_uri_scheme_response_set_content_type(response, "application/octet-stream");
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", "application/octet-stream");
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_object_unref(request);
}

void answerDroppedRequest(const Host& host, WebKitURISchemeRequest* request, const char* uri) {
  auto file = host.drop.dropped.resolve(uri, host.config.localOrigin);
  if (!file) {
    GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "%s", file.error().c_str());
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  GTask* task = g_task_new(nullptr, nullptr, finishDroppedRequest, g_object_ref(request));
  g_task_set_task_data(task, new DropStreamJob{std::move(*file)}, [](gpointer p) { delete static_cast<DropStreamJob*>(p); });
  g_task_run_in_thread(task, openDroppedInThread);
  g_object_unref(task);
}

void onLocalRequest(WebKitURISchemeRequest* request, gpointer data) {
  const auto* host = static_cast<const Host*>(data);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  if (DroppedFiles::isDropAddress(uri, host->config.localOrigin)) {
    answerDroppedRequest(*host, request, uri);
    return;
  }
  auto* pending = new PendingRequest{host, uri, {}};
  if (SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request)) {
    if (const char* origin = soup_message_headers_get_one(headers, "Origin")) pending->origin = origin;
  }
  // Decompressing a large entry must not hold up the window: answer on a worker thread.
  GTask* task = g_task_new(nullptr, nullptr, finishRequest, g_object_ref(request));
  g_task_set_task_data(task, pending, [](gpointer p) { delete static_cast<PendingRequest*>(p); });
  g_task_run_in_thread(task, answerInThread);
  g_object_unref(task);
}

// ---- dropped files -----------------------------------------------------------------

// Emission hooks see the drag signals before the web view's own handlers, which
// end the emission of "drag-motion" and "drag-drop".
gboolean onDragMotionHook(GSignalInvocationHint*, guint count, const GValue* values, gpointer data) {
  auto* host = static_cast<Host*>(data);
  if (count < 2 || g_value_get_object(&values[0]) != static_cast<gpointer>(host->view)) return TRUE;
  auto* drag = GDK_DRAG_CONTEXT(g_value_get_object(&values[1]));
  if (drag != host->drop.drag) {
    // A new drag: nothing of an earlier one stays readable.
    if (host->drop.drag) g_object_unref(host->drop.drag);
    host->drop = DropState{GDK_DRAG_CONTEXT(g_object_ref(drag)), {}, {}};
  }
  return TRUE;
}

gboolean onDragDropHook(GSignalInvocationHint*, guint count, const GValue* values, gpointer data) {
  auto* host = static_cast<Host*>(data);
  if (count >= 2 && g_value_get_object(&values[0]) == static_cast<gpointer>(host->view) &&
      g_value_get_object(&values[1]) == static_cast<gpointer>(host->drop.drag))
    (void)host->drop.dropped.replace(host->drop.offered);  // without randomness nothing is readable
  return TRUE;
}

void onDragDataReceived(GtkWidget*, GdkDragContext* drag, gint, gint, GtkSelectionData* selection, guint, guint,
                        gpointer data) {
  auto* host = static_cast<Host*>(data);
  if (drag != host->drop.drag) return;
  gchar** uris = gtk_selection_data_get_uris(selection);
  if (!uris) return;
  host->drop.offered.clear();
  for (gchar** uri = uris; *uri; ++uri) {
    // Only files of this machine: file:///path or file://localhost/path.
    gchar* hostname = nullptr;
    gchar* path = g_filename_from_uri(*uri, &hostname, nullptr);
    if (path && (!hostname || g_ascii_strcasecmp(hostname, "localhost") == 0)) host->drop.offered.emplace_back(path);
    g_free(path);
    g_free(hostname);
  }
  g_strfreev(uris);
}

// "drop.files" lists the files of the last drop with the address each is read at.
void answerDropCommand(Host& host, JSCContext* context, WebKitScriptMessageReply* reply) {
  const std::string listed = host.drop.dropped.describe(
      host.config.localOrigin, [](const std::string& path) { return systemFiles().facts(path); });
  JSCValue* list = jsc_value_new_string(context, listed.c_str());
  webkit_script_message_reply_return_value(reply, list);
  g_object_unref(list);
}

void watchDrops(Host& host) {
  g_signal_add_emission_hook(g_signal_lookup("drag-motion", GTK_TYPE_WIDGET), 0, onDragMotionHook, &host, nullptr);
  g_signal_add_emission_hook(g_signal_lookup("drag-drop", GTK_TYPE_WIDGET), 0, onDragDropHook, &host, nullptr);
  // Connected after the web view's own handler, which asks for the data it needs.
  g_signal_connect(host.view, "drag-data-received", G_CALLBACK(onDragDataReceived), &host);
}

// ---- bridge endpoint ------------------------------------------------------------

gboolean onBridgeMessage(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data) {
  auto* host = static_cast<Host*>(data);
  if (!jsc_value_is_string(value)) {
    webkit_script_message_reply_return_error_message(reply, "message without bridge key");
    return TRUE;
  }
  char* text = jsc_value_to_string(value);
  auto message = checkBridgeMessage(text, host->bridgeKey);
  g_free(text);
  if (!message) {
    webkit_script_message_reply_return_error_message(reply, message.error().c_str());
  } else if (message->command == kFetchChannelCommand) {
    // The host opens no channels, so there is never data waiting.
    JSCValue* none = jsc_value_new_null(jsc_value_get_context(value));
    webkit_script_message_reply_return_value(reply, none);
    g_object_unref(none);
  } else if (message->command == kDropFilesCommand) {
    answerDropCommand(*host, jsc_value_get_context(value), reply);
  } else {
    webkit_script_message_reply_return_error_message(reply, "unknown command");
  }
  return TRUE;
}

// ---- navigation -----------------------------------------------------------------

void openOutside(const Host* host, const char* uri) {
  gtk_show_uri_on_window(GTK_WINDOW(host->window), uri, GDK_CURRENT_TIME, nullptr);
}

gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer data) {
  auto* host = static_cast<Host*>(data);
  const std::string& origin = host->config.localOrigin;
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    const char* uri = webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response));
    switch (decideResponse(uri, webkit_response_policy_decision_is_main_frame_main_resource(response),
                           webkit_response_policy_decision_is_mime_type_supported(response),
                           host->userNavigations.take(uri), origin)) {
      case ResponseVerdict::Show:
        webkit_policy_decision_use(decision);
        break;
      case ResponseVerdict::Download:
        webkit_policy_decision_download(decision);
        break;
      case ResponseVerdict::Ignore:
        webkit_policy_decision_ignore(decision);
        break;
    }
    return TRUE;
  }
  auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(navigation);
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const bool gesture = webkit_navigation_action_is_user_gesture(action);
  const bool newWindow = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION;
  switch (decideNavigation(uri, gesture, newWindow, origin)) {
    case NavigationVerdict::Load:
      if (gesture) host->userNavigations.note(uri);
      webkit_policy_decision_use(decision);
      break;
    case NavigationVerdict::OpenOutside:
      openOutside(host, uri);
      webkit_policy_decision_ignore(decision);
      break;
    case NavigationVerdict::Ignore:
      webkit_policy_decision_ignore(decision);
      break;
  }
  return TRUE;
}

gboolean onPermissionRequest(WebKitWebView*, WebKitPermissionRequest* request, gpointer) {
  // Only the position, asked for by the locate button, is granted.
  if (WEBKIT_IS_GEOLOCATION_PERMISSION_REQUEST(request)) webkit_permission_request_allow(request);
  else webkit_permission_request_deny(request);
  return TRUE;
}

gboolean onContextMenu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*, gpointer) {
  // Keep the editing and copying entries; drop those that navigate, reload or open windows.
  GList* items = g_list_copy(webkit_context_menu_get_items(menu));
  for (GList* it = items; it; it = it->next) {
    auto* item = WEBKIT_CONTEXT_MENU_ITEM(it->data);
    switch (webkit_context_menu_item_get_stock_action(item)) {
      case WEBKIT_CONTEXT_MENU_ACTION_GO_BACK:
      case WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD:
      case WEBKIT_CONTEXT_MENU_ACTION_STOP:
      case WEBKIT_CONTEXT_MENU_ACTION_RELOAD:
      case WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK:
      case WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW:
      case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_LINK_TO_DISK:
      case WEBKIT_CONTEXT_MENU_ACTION_OPEN_IMAGE_IN_NEW_WINDOW:
      case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_IMAGE_TO_DISK:
      case WEBKIT_CONTEXT_MENU_ACTION_OPEN_FRAME_IN_NEW_WINDOW:
      case WEBKIT_CONTEXT_MENU_ACTION_OPEN_VIDEO_IN_NEW_WINDOW:
      case WEBKIT_CONTEXT_MENU_ACTION_OPEN_AUDIO_IN_NEW_WINDOW:
      case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_VIDEO_TO_DISK:
      case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_AUDIO_TO_DISK:
      case WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT:
        webkit_context_menu_remove(menu, item);
        break;
      default:
        break;
    }
  }
  g_list_free(items);
  // Separators left at the ends or doubled look broken.
  GList* left = webkit_context_menu_get_items(menu);
  bool previousSeparator = true;
  std::vector<WebKitContextMenuItem*> extra;
  for (GList* it = left; it; it = it->next) {
    auto* item = WEBKIT_CONTEXT_MENU_ITEM(it->data);
    const bool separator = webkit_context_menu_item_is_separator(item);
    if (separator && previousSeparator) extra.push_back(item);
    previousSeparator = separator;
  }
  for (auto* item : extra) webkit_context_menu_remove(menu, item);
  GList* last = g_list_last(webkit_context_menu_get_items(menu));
  if (last && webkit_context_menu_item_is_separator(WEBKIT_CONTEXT_MENU_ITEM(last->data)))
    webkit_context_menu_remove(menu, WEBKIT_CONTEXT_MENU_ITEM(last->data));
  return webkit_context_menu_get_n_items(menu) == 0;  // nothing left: show no menu
}

void onWebProcessTerminated(WebKitWebView* view, WebKitWebProcessTerminationReason, gpointer) {
  webkit_web_view_reload(view);  // the page's state lives in its storage and comes back
}

// ---- downloads --------------------------------------------------------------------

struct DownloadState {
  std::string path;
  std::string fileName;
  std::string error;
  bool failed = false;
};

std::string downloadDirectory() {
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

void onDownloadFinished(WebKitDownload* download, gpointer data) {
  auto* state = static_cast<DownloadState*>(data);
  WebKitWebView* view = webkit_download_get_web_view(download);
  if (state->failed) {
    if (!state->path.empty()) g_unlink(state->path.c_str());
    tellPage(view, "window.dispatchEvent(new CustomEvent('ordavia-download-failed', {detail: {fileName: " +
                       jsonQuote(state->fileName) + ", error: " + jsonQuote(state->error) + "}}));");
  } else {
    char* shown = g_filename_display_name(state->path.c_str());
    tellPage(view, "window.dispatchEvent(new CustomEvent('ordavia-download', {detail: {fileName: " +
                       jsonQuote(state->fileName) + ", path: " + jsonQuote(shown) + "}}));");
    g_free(shown);
  }
}

void onDownloadStarted(WebKitWebContext*, WebKitDownload* download, gpointer) {
  auto* state = new DownloadState;
  g_object_set_data_full(G_OBJECT(download), "ordavia-download", state,
                         [](gpointer p) { delete static_cast<DownloadState*>(p); });
  g_signal_connect(download, "decide-destination", G_CALLBACK(onDecideDestination), state);
  g_signal_connect(download, "failed", G_CALLBACK(onDownloadFailed), state);
  g_signal_connect(download, "finished", G_CALLBACK(onDownloadFinished), state);
}

// ---- window -----------------------------------------------------------------------

void setWindowIcon(GtkWindow* window, std::span<const std::uint8_t> image) {
  auto icons = AssetBundle::open(image);
  if (!icons) return;  // an executable without icons still works
  GList* list = nullptr;
  for (std::size_t i = 0; i < icons->size(); ++i) {
    auto png = decompressAsset(icons->entryAt(i));
    if (!png) continue;
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
    if (gdk_pixbuf_loader_write(loader, png->data(), png->size(), nullptr) && gdk_pixbuf_loader_close(loader, nullptr)) {
      if (GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader)) list = g_list_append(list, g_object_ref(pixbuf));
    } else {
      gdk_pixbuf_loader_close(loader, nullptr);
    }
    g_object_unref(loader);
  }
  if (list) gtk_window_set_icon_list(window, list);
  g_list_free_full(list, g_object_unref);
}

Expected<bool> openWindow(Host& host, const EmbeddedAssets& assets, const std::vector<std::string>& scripts) {
  using R = Expected<bool>;
  const HostConfig& c = host.config;
  const WindowSettings& w = c.window;

  // Storage lives in per-user folders named after the identifier, so it survives
  // restarts and updates; the local origin never changes.
  char* dataDir = g_build_filename(g_get_user_data_dir(), c.identifier.c_str(), nullptr);
  char* cacheDir = g_build_filename(g_get_user_cache_dir(), c.identifier.c_str(), nullptr);
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new("base-data-directory", dataDir,
                                                                   "base-cache-directory", cacheDir, nullptr);
  g_free(dataDir);
  g_free(cacheDir);
  if (!data) return R::failure("cannot create the web view's storage");
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  if (!context) return R::failure("cannot create the web view context");

  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, c.localScheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, c.localScheme.c_str());
  webkit_web_context_register_uri_scheme(context, c.localScheme.c_str(), onLocalRequest, &host, nullptr);
  g_signal_connect(context, "download-started", G_CALLBACK(onDownloadStarted), &host);

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  const std::string allowed = c.localOrigin + "/*";
  const char* allowList[] = {allowed.c_str(), nullptr};
  for (const auto& source : scripts) {
    WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allowList, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
  }
  const std::string endpoint(kBridgeEndpoint);
  if (!webkit_user_content_manager_register_script_message_handler_with_reply(content, endpoint.c_str(), nullptr))
    return R::failure("cannot register the message endpoint");
  g_signal_connect(content, ("script-message-with-reply-received::" + endpoint).c_str(), G_CALLBACK(onBridgeMessage),
                   &host);

  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
  webkit_settings_set_javascript_can_access_clipboard(settings, TRUE);
  webkit_settings_set_enable_webgl(settings, TRUE);
  webkit_settings_set_media_playback_requires_user_gesture(settings, FALSE);

  host.view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content,
                                           "settings", settings, nullptr));
  g_object_unref(settings);
  g_object_unref(content);
  g_object_unref(context);
  if (!host.view) return R::failure("cannot create the web view");
  const GdkRGBA background{w.backgroundRed, w.backgroundGreen, w.backgroundBlue, w.backgroundAlpha};
  webkit_web_view_set_background_color(host.view, &background);
  g_signal_connect(host.view, "decide-policy", G_CALLBACK(onDecidePolicy), &host);
  g_signal_connect(host.view, "permission-request", G_CALLBACK(onPermissionRequest), &host);
  g_signal_connect(host.view, "context-menu", G_CALLBACK(onContextMenu), &host);
  g_signal_connect(host.view, "web-process-terminated", G_CALLBACK(onWebProcessTerminated), &host);
  watchDrops(host);

  host.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  if (!host.window) return R::failure("cannot create the window");
  GtkWindow* window = GTK_WINDOW(host.window);
  gtk_window_set_title(window, w.title.c_str());
  gtk_window_set_default_size(window, w.innerWidth, w.innerHeight);
  GdkGeometry minimum{};
  minimum.min_width = w.minWidth;
  minimum.min_height = w.minHeight;
  gtk_window_set_geometry_hints(window, nullptr, &minimum, GDK_HINT_MIN_SIZE);
  gtk_window_set_resizable(window, TRUE);
  GtkCssProvider* css = gtk_css_provider_new();
  char rule[96];
  std::snprintf(rule, sizeof rule, "window { background-color: rgb(%d, %d, %d); }",
                static_cast<int>(w.backgroundRed * 255 + 0.5), static_cast<int>(w.backgroundGreen * 255 + 0.5),
                static_cast<int>(w.backgroundBlue * 255 + 0.5));
  gtk_css_provider_load_from_data(css, rule, -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(host.window), GTK_STYLE_PROVIDER(css),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(css);
  setWindowIcon(window, assets.icons);
  gtk_container_add(GTK_CONTAINER(host.window), GTK_WIDGET(host.view));
  g_signal_connect(host.window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

  webkit_web_view_load_uri(host.view, (c.localOrigin + "/" + w.page).c_str());
  gtk_widget_show_all(host.window);
  gtk_widget_grab_focus(GTK_WIDGET(host.view));
  return true;
}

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

int startFailed(const std::string& why) {
  std::fputs(startFailureLine(why).c_str(), stderr);
  return kStartFailureStatus;
}

}  // namespace

int runHost(const EmbeddedAssets& assets, const std::vector<std::string>& driverScripts) {
  // 1–4: key, scripts, configuration and the web table (the window label and OS name are fixed).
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
  // No arguments reach GTK: the program has no command-line behaviour.
  if (!gtk_init_check(nullptr, nullptr)) return startFailed("cannot open the display");
  auto opened = openWindow(host, assets, scripts);
  if (!opened) return startFailed(opened.error());

  // 5: until the window is closed.
  gtk_main();
  return 0;
}

}  // namespace ordavia
