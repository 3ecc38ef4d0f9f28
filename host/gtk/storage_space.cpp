// Where the web view keeps the page's storage, and how much room is left there.
// WebKitGTK may commit an object-database record whose file was cut short when
// the volume fills up, and says nothing; the page asks for the room left before
// a large write and refuses one that would not fit.
#include <gio/gio.h>

#include <string>

#include "bridge.hpp"
#include "host_parts.hpp"

namespace ordavia::gtk_host {

std::string webDataDirectory(const HostConfig& config) {
  char* dir = g_build_filename(g_get_user_data_dir(), config.identifier.c_str(), nullptr);
  std::string path = dir;
  g_free(dir);
  return path;
}

std::string webCacheDirectory(const HostConfig& config) {
  char* dir = g_build_filename(g_get_user_cache_dir(), config.identifier.c_str(), nullptr);
  std::string path = dir;
  g_free(dir);
  return path;
}

namespace {

// Bytes free on the volume holding `path` or, while it does not exist yet, its nearest existing parent.
bool freeBytes(std::string path, guint64& bytes) {
  for (int depth = 0; depth < 64 && !path.empty(); ++depth) {
    GFile* file = g_file_new_for_path(path.c_str());
    GFileInfo* info = g_file_query_filesystem_info(file, G_FILE_ATTRIBUTE_FILESYSTEM_FREE, nullptr, nullptr);
    if (info) {
      const bool known = g_file_info_has_attribute(info, G_FILE_ATTRIBUTE_FILESYSTEM_FREE);
      if (known) bytes = g_file_info_get_attribute_uint64(info, G_FILE_ATTRIBUTE_FILESYSTEM_FREE);
      g_object_unref(info);
      g_object_unref(file);
      return known;
    }
    GFile* parent = g_file_get_parent(file);
    g_object_unref(file);
    if (!parent) return false;
    char* up = g_file_get_path(parent);
    g_object_unref(parent);
    path = up ? up : "";
    g_free(up);
  }
  return false;
}

}  // namespace

void answerStorageFreeCommand(Host& host, JSCContext* context, WebKitScriptMessageReply* reply) {
  guint64 bytes = 0;
  if (!freeBytes(webDataDirectory(host.config), bytes)) {
    webkit_script_message_reply_return_error_message(reply, "free space unknown");
    return;
  }
  JSCValue* answer = jsc_value_new_string(context, std::to_string(bytes).c_str());
  webkit_script_message_reply_return_value(reply, answer);
  g_object_unref(answer);
}

}  // namespace ordavia::gtk_host
