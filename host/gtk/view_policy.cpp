/*
 * Decides what the web view may load, ask for and show, through four signal handlers that
 * applyViewPolicies connects. Navigations and responses are judged by decideNavigation and
 * decideResponse, and the handler here turns each verdict into a WebKit call. The two steps share
 * `userNavigations`: a navigation started by the user is noted there, and the later response for
 * the same address looks it up. The other handlers answer permission requests, trim the context
 * menu and reload the page after its web process ends.
 */
#include "host_parts.hpp"

#include <string>
#include <vector>

namespace ordavia::gtk_host {
namespace {

void openOutside(const Host* host, const char* uri) {
  gtk_show_uri_on_window(GTK_WINDOW(host->window), uri, GDK_CURRENT_TIME, nullptr);
}

gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer data) {
  auto* host = static_cast<Host*>(data);
  const std::string& origin = host->config.localOrigin;
  // Responses are handled first because their decision object has another type than the one cast
  // to further down. The two remaining decision types, navigation and new window, both carry a
  // navigation decision.
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    const char* uri = webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response));
    // `take` runs for every response, whatever the verdict turns out to be, since it is evaluated
    // as an argument.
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
    // TRUE tells WebKit that the decision has been made here, so its default handling does not run
    // as well.
    return TRUE;
  }
  auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(navigation);
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const bool gesture = webkit_navigation_action_is_user_gesture(action);
  const bool newWindow = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION;
  switch (decideNavigation(uri, gesture, newWindow, origin)) {
    case NavigationVerdict::Load:
      // Only a user gesture whose verdict is Load is noted. A clicked link is noted here and found
      // by `take` when its response arrives; a navigation begun by script alone leaves no note.
      if (gesture) host->userNavigations.note(uri);
      webkit_policy_decision_use(decision);
      break;
    case NavigationVerdict::OpenOutside:
      openOutside(host, uri);
      // The view must drop the navigation too, or the address would open both outside and in the
      // view.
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
  // TRUE marks the request as answered in both branches.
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
      // Separators and entries without a listed stock action end up here and stay.
      default:
        break;
    }
  }
  g_list_free(items);
  // Separators left at the ends or doubled look broken.
  GList* left = webkit_context_menu_get_items(menu);
  // Starting with true makes a separator at the top count as doubled. With separator, Copy,
  // separator, separator, Paste, separator, the first and fourth items are collected; the last one
  // is left for the check after the loop.
  bool previousSeparator = true;
  std::vector<WebKitContextMenuItem*> extra;
  for (GList* it = left; it; it = it->next) {
    auto* item = WEBKIT_CONTEXT_MENU_ITEM(it->data);
    const bool separator = webkit_context_menu_item_is_separator(item);
    if (separator && previousSeparator) extra.push_back(item);
    previousSeparator = separator;
  }
  // Removal waits until the walk is over because `left` is the menu's own list.
  for (auto* item : extra) webkit_context_menu_remove(menu, item);
  // No two separators are adjacent by now, so at most one can remain at the end. The list is
  // fetched again because the removals may have changed its head.
  GList* last = g_list_last(webkit_context_menu_get_items(menu));
  if (last && webkit_context_menu_item_is_separator(WEBKIT_CONTEXT_MENU_ITEM(last->data)))
    webkit_context_menu_remove(menu, WEBKIT_CONTEXT_MENU_ITEM(last->data));
  return webkit_context_menu_get_n_items(menu) == 0;  // nothing left: show no menu
}

void onWebProcessTerminated(WebKitWebView* view, WebKitWebProcessTerminationReason, gpointer) {
  webkit_web_view_reload(view);  // the page's state lives in its storage and comes back
}

}  // namespace

// The handlers keep the address of `host`, so `host.view` must already exist and the host must
// stay in place for as long as the view can emit signals.
void applyViewPolicies(Host& host) {
  g_signal_connect(host.view, "decide-policy", G_CALLBACK(onDecidePolicy), &host);
  g_signal_connect(host.view, "permission-request", G_CALLBACK(onPermissionRequest), &host);
  g_signal_connect(host.view, "context-menu", G_CALLBACK(onContextMenu), &host);
  g_signal_connect(host.view, "web-process-terminated", G_CALLBACK(onWebProcessTerminated), &host);
}

}  // namespace ordavia::gtk_host
