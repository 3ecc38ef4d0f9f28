#include "host_parts.hpp"

#include <string>

#include "platform.hpp"

namespace ordavia::gtk_host {
namespace {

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

}  // namespace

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

}  // namespace ordavia::gtk_host
