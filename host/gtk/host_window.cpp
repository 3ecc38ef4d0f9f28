/*
 * Builds the web view from the inside out, puts it in a window and loads the entry page. The
 * storage and the local scheme go into a web context, the injected scripts and the message
 * endpoint into a content manager, and both are handed to the view when it is created. Policies
 * and drop handling attach to the finished view, and the load comes last, so the first request
 * already meets every handler. The handlers connected here receive the address of the shared host
 * state, which must therefore outlive the view and its context.
 */
#include "host_parts.hpp"

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "bridge.hpp"

namespace ordavia::gtk_host {
namespace {

// Decodes each packed image into a pixbuf and gives GTK the whole list, from which it picks a
// size. An entry that cannot be unpacked or decoded is skipped, and with none left the window
// keeps its default icon.
void setWindowIcon(GtkWindow* window, std::span<const std::uint8_t> image) {
  auto icons = AssetBundle::open(image);
  if (!icons) return;  // an executable without icons still works
  GList* list = nullptr;
  for (std::size_t i = 0; i < icons->size(); ++i) {
    auto png = decompressAsset(icons->entryAt(i));
    if (!png) continue;
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
    if (gdk_pixbuf_loader_write(loader, png->data(), png->size(), nullptr) && gdk_pixbuf_loader_close(loader, nullptr)) {
      // The loader owns its pixbuf, so the list takes a reference of its own that outlasts the
      // loader; g_list_free_full drops it at the end.
      if (GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader)) list = g_list_append(list, g_object_ref(pixbuf));
    } else {
      gdk_pixbuf_loader_close(loader, nullptr);
    }
    g_object_unref(loader);
  }
  if (list) gtk_window_set_icon_list(window, list);
  g_list_free_full(list, g_object_unref);
}

}  // namespace

Expected<bool> openWindow(Host& host, const EmbeddedAssets& assets, const std::vector<std::string>& scripts) {
  using R = Expected<bool>;
  const HostConfig& c = host.config;
  const WindowSettings& w = c.window;

  // Storage lives in per-user folders named after the identifier, so it survives
  // restarts and updates; the local origin never changes.
  const std::string dataDir = webDataDirectory(c);
  const std::string cacheDir = webCacheDirectory(c);
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new("base-data-directory", dataDir.c_str(),
                                                                   "base-cache-directory", cacheDir.c_str(), nullptr);
  if (!data) return R::failure("cannot create the web view's storage");
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  if (!context) return R::failure("cannot create the web view context");

  // Registered as secure, the local scheme gives the page the features browsers reserve for secure
  // origins; registered for CORS, it can be the target of cross-origin requests.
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
  // The signal detail limits the callback to this endpoint. Nothing is loaded yet, so no message
  // can arrive between registering and connecting.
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
  // The page plays no sound or video and never navigates away from itself: the media
  // stack and the back-forward cache would only take memory and start-up work.
  webkit_settings_set_enable_media(settings, FALSE);
  webkit_settings_set_enable_webaudio(settings, FALSE);
  webkit_settings_set_enable_mediasource(settings, FALSE);
  webkit_settings_set_enable_page_cache(settings, FALSE);
  webkit_settings_set_enable_site_specific_quirks(settings, FALSE);

  // The context and the content manager can be set only at construction. The view keeps its own
  // references, so the local ones are dropped right after.
  host.view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content,
                                           "settings", settings, nullptr));
  g_object_unref(settings);
  g_object_unref(content);
  g_object_unref(context);
  if (!host.view) return R::failure("cannot create the web view");
  const GdkRGBA background{w.backgroundRed, w.backgroundGreen, w.backgroundBlue, w.backgroundAlpha};
  webkit_web_view_set_background_color(host.view, &background);
  applyViewPolicies(host);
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
  // The channels run from 0 to 1 and CSS wants 0 to 255; adding 0.5 before the cast rounds to
  // nearest, so 0.5 becomes 128 rather than 127.
  std::snprintf(rule, sizeof rule, "window { background-color: rgb(%d, %d, %d); }",
                static_cast<int>(w.backgroundRed * 255 + 0.5), static_cast<int>(w.backgroundGreen * 255 + 0.5),
                static_cast<int>(w.backgroundBlue * 255 + 0.5));
  gtk_css_provider_load_from_data(css, rule, -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(host.window), GTK_STYLE_PROVIDER(css),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(css);
  setWindowIcon(window, assets.icons);
  // The container takes over the new view's floating reference, so from here the window keeps the
  // view alive.
  gtk_container_add(GTK_CONTAINER(host.window), GTK_WIDGET(host.view));
  // Closing the window destroys it, which ends the main loop that runHost waits in.
  g_signal_connect(host.window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

  webkit_web_view_load_uri(host.view, (c.localOrigin + "/" + w.page).c_str());
  gtk_widget_show_all(host.window);
  // Keyboard input reaches the page without a click first.
  gtk_widget_grab_focus(GTK_WIDGET(host.view));
  return true;
}

}  // namespace ordavia::gtk_host
