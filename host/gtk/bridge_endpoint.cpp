/*
 * Answers messages the page posts to the bridge endpoint: the text must pass the key check before
 * its command picks a handler, which receives the reply to complete.
 */
#include "host_parts.hpp"

#include "bridge.hpp"

namespace ordavia::gtk_host {
gboolean onBridgeMessage(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data) {
  auto* host = static_cast<Host*>(data);
  if (!jsc_value_is_string(value)) {
    webkit_script_message_reply_return_error_message(reply, "message without bridge key");
    return TRUE;
  }
  char* text = jsc_value_to_string(value);
  auto message = checkBridgeMessage(text, host->bridgeKey);
  // JSC hands over ownership of the string, so it is released before the branches and none of them
  // can leak it.
  g_free(text);
  if (!message) {
    webkit_script_message_reply_return_error_message(reply, message.error().c_str());
  } else if (message->command == kDropFilesCommand) {
    answerDropCommand(*host, jsc_value_get_context(value), reply);
  } else if (message->command == kStorageFreeCommand) {
    answerStorageFreeCommand(*host, jsc_value_get_context(value), reply);
  } else {
    webkit_script_message_reply_return_error_message(reply, "unknown command");
  }
  // TRUE even after an error reply: the message counts as handled.
  return TRUE;
}

}  // namespace ordavia::gtk_host
