#pragma once
// The bridge between page and host: the per-run key, the scripts that define
// __DESKTOP_BRIDGE__ in every document, and the check of incoming messages.
#include <string>
#include <string_view>
#include <vector>

#include "basics/expected.hpp"

namespace ordavia {

/// Name of the page-side message endpoint (window.webkit.messageHandlers.<name>).
inline constexpr std::string_view kBridgeEndpoint = "ordavia";
/// Files dropped on the window: "drop.files" lists those of the last drop as JSON
/// text ([{"name", "size", "url"}], size -1 and no url for one that cannot be read);
/// the page reads each file from its url on the local origin (see drops.hpp).
inline constexpr std::string_view kDropFilesCommand = "drop.files";
/// Room for the page's storage: "storage.free" answers the bytes left on the volume
/// of the web view's storage folder as JSON text (a whole number), so that the page
/// can refuse a write that would not fit (the web view may cut it short silently).
inline constexpr std::string_view kStorageFreeCommand = "storage.free";

/// 16 bytes from the OS CSPRNG as 20 Z85 characters; fails if the kernel refuses.
Expected<std::string> makeBridgeKey();

/// The bridge script: its template with the message-encoding function, the OS name
/// and the key filled in (the last two as JSON).
std::string buildBridgeScript(std::string_view osName, std::string_view key);

/// Every host script, in injection order (today the bridge script alone).
std::vector<std::string> buildHostScripts(std::string_view osName, std::string_view key);

/// What a command carries after its name.
enum class BridgePayload {
  kNone,  // nothing: the JSON text null, exactly as the bridge script encodes it
};

/// The commands the host answers, each with the form of its payload.
struct BridgeCommand {
  std::string_view name;
  BridgePayload payload;
};
inline constexpr BridgeCommand kBridgeCommands[] = {
    {kDropFilesCommand, BridgePayload::kNone},
    {kStorageFreeCommand, BridgePayload::kNone},
};

/// A message that passed the key check and names a known command with a payload of its form.
struct BridgeMessage {
  std::string command;
  std::string payload;  // JSON text
};

/// Splits an encoded message ("key\ncommand\npayload") and accepts it only if its key
/// equals `key` (compared in constant time), its command is exactly the name of one of
/// `kBridgeCommands` and its payload has that command's form.
Expected<BridgeMessage> checkBridgeMessage(std::string_view text, std::string_view key);

}  // namespace ordavia
