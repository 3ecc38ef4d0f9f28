#include "pmtiles/mvt.hpp"

#include <protozero/pbf_reader.hpp>

namespace ordavia::mvt {

std::optional<std::vector<Layer>> decode(std::string_view tile) {
  std::vector<Layer> layers;
  try {
    protozero::pbf_reader t(tile.data(), tile.size());
    while (t.next()) {
      if (t.tag() != 3) {
        t.skip();
        continue;
      }
      Layer layer;
      protozero::pbf_reader l = t.get_message();
      while (l.next()) {
        switch (l.tag()) {
          case 1: layer.name = l.get_string(); break;
          case 2: l.skip(); ++layer.features; break;
          case 3: layer.keys.push_back(l.get_string()); break;
          case 4: {
            protozero::pbf_reader v = l.get_message();
            while (v.next()) {
              if (v.tag() == 1) layer.string_values.push_back(v.get_string());
              else v.skip();
            }
            break;
          }
          case 5: layer.extent = l.get_uint32(); break;
          default: l.skip();
        }
      }
      layers.push_back(std::move(layer));
    }
  } catch (const protozero::exception&) {
    return std::nullopt;
  }
  return layers;
}

}  // namespace ordavia::mvt
