#include "startup.hpp"

#include <optional>

#include "bridge.hpp"

namespace ordavia {

std::string startFailureLine(std::string_view why) {
  return "không khởi động được ứng dụng: " + std::string(why) + "\n";
}

Expected<PreparedHost> prepareHost(std::span<const std::uint8_t> web, std::string_view osName,
                                   const std::vector<std::string>& driverScripts, const RunOnStack& runOnStack) {
  using R = Expected<PreparedHost>;
  // 1–2: the per-run key and the scripts that carry it.
  auto key = makeBridgeKey();
  if (!key) return R::failure(startFailureLine(key.error()));
  std::vector<std::string> scripts = buildHostScripts(osName, *key);
  scripts.insert(scripts.end(), driverScripts.begin(), driverScripts.end());

  // 3: the configuration, on a thread with an 8 MiB stack.
  std::optional<Expected<HostConfig>> config;
  if (!runOnStack(kConfigStackSize, [&] { config.emplace(buildHostConfig(scripts)); }))
    return R::failure("unable to create thread with 8MiB stack\n");
  if (!config || !*config)
    return R::failure("building the generated configuration failed: " + (config ? config->error() : "no result") + "\n");

  // 4: the table the local protocol answers from.
  auto bundle = AssetBundle::open(web);
  if (!bundle) return R::failure(startFailureLine(bundle.error()));
  return PreparedHost{std::move(**config), std::move(*bundle), std::move(*key), std::move(scripts)};
}

}  // namespace ordavia
