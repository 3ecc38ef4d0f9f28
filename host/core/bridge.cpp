/*
 * Carries requests from the page to the host as one text message and checks them on arrival.
 * makeBridgeKey draws a random key, buildBridgeScript writes it into the page's script, and that
 * script puts it in front of what it sends. checkBridgeMessage must be given that same key; it
 * tests the key, then the command, then the payload, and the first failure decides the error text.
 */
#include "bridge.hpp"

#include <array>
#include <cstdint>

#include "basics/json.hpp"
#include "secure_random.hpp"
#include "z85.hpp"

namespace ordavia {
namespace {

// The fixed message encoding shared by the page side and checkBridgeMessage.
// `stringify` is JSON.stringify as it was when the bridge script ran.
constexpr std::string_view kEncodeFunction =
    R"js(function encodeMessage(key, command, payload) {
    return key + "\n" + command + "\n" + stringify(payload === undefined ? null : payload);
  })js";

// The placeholders stand without quotes because the values arrive as finished JSON literals. The
// bridge property is neither writable nor configurable, so running the script twice in one
// document would throw.
constexpr std::string_view kBridgeTemplate = R"js((function () {
  "use strict";
  const stringify = JSON.stringify;
  const encodeMessage = __BRIDGE_ENCODE__;
  const osName = __BRIDGE_OS_NAME__;
  const key = __BRIDGE_KEY__;
  const handlers = window.webkit && window.webkit.messageHandlers;
  const endpoint = handlers ? handlers.ordavia : undefined;
  // The endpoint's send function is bound here, at document start, before any page
  // script runs: page code that later replaces postMessage on the endpoint or its
  // prototype (or JSON.stringify) is never handed the key.
  const send = endpoint && typeof endpoint.postMessage === "function" ? endpoint.postMessage.bind(endpoint) : undefined;
  function postMessage(command, payload) {
    if (!send) return Promise.reject(new Error("no host endpoint"));
    return send(encodeMessage(key, String(command), payload));
  }
  const bridge = Object.assign({}, window.__DESKTOP_BRIDGE__ || {});
  bridge.os = osName;
  bridge.postMessage = postMessage;
  Object.defineProperty(window, "__DESKTOP_BRIDGE__", {
    value: Object.freeze(bridge), writable: false, enumerable: false, configurable: false
  });
})();
)js";

// Searching resumes after the inserted text, so a value containing its own placeholder cannot keep
// the loop running.
void replaceAll(std::string& text, std::string_view placeholder, std::string_view value) {
  for (std::size_t at = 0; (at = text.find(placeholder, at)) != std::string::npos; at += value.size())
    text.replace(at, placeholder.size(), value);
}

bool payloadHasForm(std::string_view payload, BridgePayload form) {
  switch (form) {
    case BridgePayload::kNone:
      return payload == "null";
  }
  // Reached for a form without a case above, so a new one is refused until it gets a rule.
  return false;
}

}  // namespace

Expected<std::string> makeBridgeKey() {
  std::array<std::uint8_t, 16> bytes{};
  if (!fillSecureRandom(bytes)) return Expected<std::string>::failure("the system random generator failed");
  // Z85 turns 4 bytes into 5 characters, so 16 bytes fit evenly and give 20, none of them a
  // newline.
  return *z85Encode(bytes);
}

std::string buildBridgeScript(std::string_view osName, std::string_view key) {
  std::string script(kBridgeTemplate);
  // Values first, code last: a value can never introduce a placeholder of its own.
  replaceAll(script, "__BRIDGE_OS_NAME__", json::quote(osName));
  replaceAll(script, "__BRIDGE_KEY__", json::quote(key));
  replaceAll(script, "__BRIDGE_ENCODE__", kEncodeFunction);
  return script;
}

std::vector<std::string> buildHostScripts(std::string_view osName, std::string_view key) {
  return {buildBridgeScript(osName, key)};
}

Expected<BridgeMessage> checkBridgeMessage(std::string_view text, std::string_view key) {
  using R = Expected<BridgeMessage>;
  const auto first = text.find('\n');
  const auto second = first == std::string_view::npos ? first : text.find('\n', first + 1);
  if (second == std::string_view::npos) return R::failure("message without bridge key");
  const std::string_view given = text.substr(0, first);
  // Differences are gathered without stopping at the first, so the loop's length depends on the
  // key alone. A 19-character text against a 20-character key already gives 19 ^ 20 = 7.
  unsigned difference = given.size() ^ key.size();
  for (std::size_t i = 0; i < key.size(); ++i)
    difference |= static_cast<unsigned char>(key[i]) ^ static_cast<unsigned char>(i < given.size() ? given[i] : 0);
  // Two empty texts give difference 0, hence the separate test for an empty key.
  if (key.empty() || difference != 0) return R::failure("wrong bridge key");
  const std::string_view command = text.substr(first + 1, second - first - 1);
  const std::string_view payload = text.substr(second + 1);
  for (const auto& known : kBridgeCommands) {
    if (known.name != command) continue;
    if (!payloadHasForm(payload, known.payload)) return R::failure("payload does not fit the command");
    return BridgeMessage{std::string(command), std::string(payload)};
  }
  return R::failure("unknown command");
}

}  // namespace ordavia
