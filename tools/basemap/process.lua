-- Tile profile for the Ordavia basemap: OpenStreetMap tags and the prepared synthetic
-- objects ("ordavia:layer") -> the Protomaps basemap vector-tile schema (layers earth,
-- water, landuse, landcover, roads, buildings, pois, places, boundaries; attributes
-- kind, kind_detail, min_zoom, sort_key, name, name:vi, is_tunnel, is_bridge, is_link,
-- oneway, addr_housenumber).

node_keys = { "ordavia:layer", "amenity", "tourism", "historic", "leisure", "shop", "railway",
              "place", "addr:housenumber", "highway", "office", "public_transport" }

local function Set(list)
  local s = {}
  for _, v in ipairs(list) do s[v] = true end
  return s
end

-- Road classes: highway value -> kind, kind_detail, min_zoom.
local roadClass = {
  motorway       = { "highway",    "motorway",      3 },
  trunk          = { "major_road", "trunk",         6 },
  primary        = { "major_road", "primary",       7 },
  secondary      = { "major_road", "secondary",     9 },
  tertiary       = { "major_road", "tertiary",      9 },
  unclassified   = { "minor_road", "unclassified", 12 },
  residential    = { "minor_road", "residential",  12 },
  living_street  = { "minor_road", "living_street",12 },
  road           = { "minor_road", "road",         12 },
  service        = { "minor_road", "service",      13 },
  pedestrian     = { "path",       "pedestrian",   13 },
  footway        = { "path",       "footway",      14 },
  path           = { "path",       "path",         14 },
  steps          = { "path",       "steps",        14 },
  cycleway       = { "path",       "cycleway",     14 },
  track          = { "path",       "track",        14 },
  corridor       = { "other",      "corridor",     15 },
  construction   = { "other",      "construction", 13 },
}
local linkOf = { motorway_link = "motorway", trunk_link = "trunk", primary_link = "primary",
                 secondary_link = "secondary", tertiary_link = "tertiary" }

-- Point-of-interest kinds the style draws (icon names), from OSM tags, with min_zoom.
local poiAmenity = {
  restaurant = 16, cafe = 16, fast_food = 16, bar = 16, pub = 16, school = 15, kindergarten = 16,
  university = 14, college = 15, library = 15, post_office = 15, townhall = 14, hospital = 14,
  clinic = 16, doctors = 16, dentist = 16, pharmacy = 16, police = 15, marketplace = 15, theatre = 14,
  cinema = 15, bank = 16, place_of_worship = 15, community_centre = 15, bus_station = 14,
  toilets = 17, drinking_water = 17, bench = 17, arts_centre = 15, courthouse = 15,
}
local amenityKind = { pub = "bar", kindergarten = "school", college = "school", marketplace = "supermarket",
                      arts_centre = "artwork", doctors = "clinic" }
local poiTourism = { museum = { "museum", 14 }, attraction = { "attraction", 14 }, gallery = { "artwork", 15 },
                     artwork = { "artwork", 16 }, viewpoint = { "attraction", 15 }, zoo = { "zoo", 13 },
                     hotel = { "building", 16 }, hostel = { "building", 16 }, guest_house = { "building", 16 } }
local poiLeisure = { park = { "park", 14 }, garden = { "garden", 15 }, stadium = { "stadium", 14 },
                     sports_centre = { "stadium", 15 }, playground = { "park", 16 } }
local poiShop = Set { "supermarket", "convenience", "books", "beauty", "electronics", "clothes" }

-- The smallest zoom at which an area (square metres, as the tile generator measures
-- it) is a few pixels across: 6 for the largest lakes, 12 for a pond.
local function areaZoom(area)
  local res = 2445.98  -- metres per pixel at zoom 6
  for z = 6, 11 do
    if area > res * res then return z end
    res = res / 2
  end
  return 12
end

local landuseKind = {
  park = "park", garden = "park", playground = "playground", pitch = "park", cemetery = "cemetery",
  grass = "grass", village_green = "village_green", recreation_ground = "park", allotments = "allotments",
  school = "school", university = "university", college = "college", kindergarten = "school",
  hospital = "hospital", clinic = "hospital", industrial = "industrial", military = "military",
  zoo = "zoo", pedestrian = "pedestrian", forest = "forest", wood = "wood", scrub = "scrub",
  farmland = "farmland", residential = "residential", commercial = "commercial", retail = "commercial",
  national_park = "national_park", aerodrome = "aerodrome", runway = "runway",
}

-- The style labels with name:vi, falling back to name. `compact` (the low road copies)
-- leaves name:vi out where it equals name. name:en is not written: the Vietnamese
-- labels never show it.
local function names(obj, compact)
  local name = obj:Find("name")
  if name ~= "" then
    obj:Attribute("name", name)
    local vi = obj:Find("name:vi")
    if vi == "" then vi = name end
    if not compact or vi ~= name then obj:Attribute("name:vi", vi) end
  end
end

-- Writes a point of interest for a node or the centroid of an area; true when written.
local function poi(obj, asCentroid)
  local kind, mz
  local amenity = obj:Find("amenity")
  local tourism = obj:Find("tourism")
  local leisure = obj:Find("leisure")
  local historic = obj:Find("historic")
  local railway = obj:Find("railway")
  local shop = obj:Find("shop")
  if railway == "station" or railway == "halt" then
    kind, mz = "station", 13
  elseif obj:Find("highway") == "bus_stop" then
    kind, mz = "bus_stop", 17
  elseif poiTourism[tourism] then
    kind, mz = poiTourism[tourism][1], poiTourism[tourism][2]
  elseif historic ~= "" and historic ~= "no" then
    kind, mz = "attraction", 15
  elseif poiAmenity[amenity] then
    kind, mz = amenityKind[amenity] or amenity, poiAmenity[amenity]
  elseif poiLeisure[leisure] then
    kind, mz = poiLeisure[leisure][1], poiLeisure[leisure][2]
  elseif poiShop[shop] then
    kind, mz = shop, 16
  elseif obj:Find("office") == "government" then
    kind, mz = "townhall", 15
  end
  if not kind then return false end
  if obj:Find("name") == "" and mz < 17 then mz = mz + 1 end
  if asCentroid then obj:LayerAsCentroid("pois") else obj:Layer("pois", false) end
  obj:Attribute("kind", kind)
  local detail = amenity ~= "" and amenity or (tourism ~= "" and tourism or (leisure ~= "" and leisure or historic))
  if detail ~= "" then obj:Attribute("kind_detail", detail) end
  obj:AttributeNumeric("min_zoom", mz)
  obj:MinZoom(math.max(5, math.min(mz, 15)))
  names(obj)
  return true
end

-- Bus stops: points of the pois layer with the bus-stop icon from zoom 15 (they are
-- not in the gazetteer; the map is where people find them).
local function busStop(node)
  if node:Find("highway") ~= "bus_stop" then return false end
  node:Layer("pois", false)
  node:Attribute("kind", "bus_stop")
  node:Attribute("kind_detail", "bus_stop")
  node:AttributeNumeric("min_zoom", 15)
  node:MinZoom(15)
  names(node)
  return true
end

function node_function(node)
  if busStop(node) then return end
  local layer = node:Find("ordavia:layer")
  if layer == "ward_label" then
    local urban = node:Find("ordavia:ward_kind") == "phuong"
    node:Layer("places", false)
    node:Attribute("kind", "locality")
    node:Attribute("kind_detail", urban and "suburb" or "village")
    local mz = urban and 11 or 10
    node:AttributeNumeric("min_zoom", mz)
    node:AttributeNumeric("sort_key", mz)
    node:AttributeNumeric("population_rank", urban and 9 or 8)
    node:MinZoom(mz - 1)
    names(node)
    return
  end
  local place = node:Find("place")
  if place ~= "" and node:Find("name") ~= "" then
    node:Layer("places", false)
    local mz = 14
    if place == "suburb" or place == "quarter" then mz = 12 end
    if place == "village" then mz = 12 end
    if place == "town" then mz = 11 end
    node:Attribute("kind", "neighbourhood")
    node:Attribute("kind_detail", place)
    node:AttributeNumeric("min_zoom", mz)
    node:AttributeNumeric("sort_key", mz)
    node:MinZoom(mz)
    names(node)
    return
  end
  local wrote = poi(node, false)
  local hn = node:Find("addr:housenumber")
  if hn ~= "" and not wrote then
    node:Layer("buildings", false)
    node:Attribute("kind", "address")
    node:Attribute("addr_housenumber", hn)
    node:AttributeNumeric("min_zoom", 18)
    node:MinZoom(15)
  end
end

-- A road is written twice: to "roads" (zoom 15, every attribute, for the most detailed
-- view and overzoom) and to "roads_low" (zooms below 15, into the same layer), which
-- carries only what the style reads at those zooms. Minor roads and paths are labelled
-- from zoom 15 only and oneway arrows from zoom 16, so their low copies have no names
-- and no oneway; kind_detail is read only to tell service roads apart. Low copies with
-- equal attributes are then combined into one feature per tile (combine_below).
local function road(way, highway)
  local link = linkOf[highway]
  local cls = roadClass[link or highway]
  if not cls then return end
  local mz = cls[3]
  if link then mz = math.max(mz + 2, 11) end
  local bridge = way:Find("bridge") ~= "" and way:Find("bridge") ~= "no"
  local tunnel = way:Find("tunnel") ~= "" and way:Find("tunnel") ~= "no"
  local ref = way:Find("ref")
  local major = cls[1] ~= "minor_road" and cls[1] ~= "path" and cls[1] ~= "other"

  way:Layer("roads", false)
  way:Attribute("kind", cls[1])
  way:Attribute("kind_detail", cls[2])
  if link then way:AttributeBoolean("is_link", true) end
  if bridge then way:AttributeBoolean("is_bridge", true) end
  if tunnel then way:AttributeBoolean("is_tunnel", true) end
  local oneway = way:Find("oneway")
  if oneway == "yes" or oneway == "1" then way:Attribute("oneway", "yes") end
  if ref ~= "" and major then
    way:Attribute("ref", ref)
    way:Attribute("shield_text", ref)
    way:Attribute("network", "other")
  end
  way:AttributeNumeric("min_zoom", mz)
  way:AttributeNumeric("sort_key", 400 - mz)
  way:MinZoom(math.max(mz, 15))
  names(way)

  if mz > 14 then return end
  way:Layer("roads_low", false)
  way:Attribute("kind", cls[1])
  if cls[2] == "service" then way:Attribute("kind_detail", "service") end
  if link then way:AttributeBoolean("is_link", true) end
  if bridge then way:AttributeBoolean("is_bridge", true) end
  if tunnel then way:AttributeBoolean("is_tunnel", true) end
  way:MinZoom(mz)
  if major then
    if ref ~= "" then way:Attribute("shield_text", ref) end
    way:AttributeNumeric("min_zoom", mz)
    names(way, true)
  end
end

function way_function(way)
  local layer = way:Find("ordavia:layer")
  if layer == "earth" then
    way:Layer("earth", true)
    way:Attribute("kind", "earth")
    way:AttributeNumeric("min_zoom", 0)
    return
  end

  local highway = way:Find("highway")
  local railway = way:Find("railway")
  local waterway = way:Find("waterway")
  local natural = way:Find("natural")
  local building = way:Find("building")
  local closed = way:IsClosed()

  if natural == "water" or waterway == "riverbank" or way:Find("landuse") == "reservoir" or way:Find("landuse") == "basin" then
    -- Lakes and rivers from the zoom after the one at which they are a few pixels wide
    -- (Hồ Tây from zoom 7, Hồ Hoàn Kiếm from 10, a pond from 12); their names three
    -- zooms later, from 11 to 14.
    way:Layer("water", true)
    local water = way:Find("water")
    local mz = layer == "water" and 0 or math.min(12, areaZoom(way:Area()) + 1)
    way:Attribute("kind", "water")
    way:Attribute("kind_detail", water ~= "" and water or "lake")
    way:AttributeNumeric("min_zoom", mz)
    way:MinZoom(mz)
    if way:Find("name") ~= "" and layer ~= "water" then
      local lz = math.min(14, math.max(11, mz + 3))
      way:LayerAsCentroid("water")
      way:Attribute("kind", "lake")
      way:AttributeNumeric("min_zoom", lz)
      way:MinZoom(lz)
      names(way)
    end
    return
  end

  if waterway == "river" or waterway == "canal" or waterway == "stream" or waterway == "drain" then
    way:Layer("water", false)
    local kind = (waterway == "river" or waterway == "canal") and "river" or "stream"
    way:Attribute("kind", kind)
    way:Attribute("kind_detail", waterway)
    local mz = kind == "river" and 6 or 13
    if layer == "river" and way:Find("name") == "" then mz = 9 end
    way:AttributeNumeric("min_zoom", mz)
    way:MinZoom(mz)
    names(way)
    return
  end

  if highway ~= "" then
    if highway == "pedestrian" and closed and way:Find("area") == "yes" then
      way:Layer("landuse", true)
      way:Attribute("kind", "pedestrian")
      way:AttributeNumeric("min_zoom", 14)
      way:MinZoom(14)
      return
    end
    road(way, highway)
    return
  end

  if railway == "rail" or railway == "subway" or railway == "light_rail" or railway == "narrow_gauge" then
    -- Rails are drawn, never labelled: the low copy carries kind and structure only.
    local bridge = way:Find("bridge") ~= "" and way:Find("bridge") ~= "no"
    local tunnel = way:Find("tunnel") ~= "" and way:Find("tunnel") ~= "no"
    way:Layer("roads", false)
    way:Attribute("kind", "rail")
    way:Attribute("kind_detail", railway)
    if bridge then way:AttributeBoolean("is_bridge", true) end
    if tunnel then way:AttributeBoolean("is_tunnel", true) end
    way:AttributeNumeric("min_zoom", 11)
    way:MinZoom(15)
    names(way)
    way:Layer("roads_low", false)
    way:Attribute("kind", "rail")
    if bridge then way:AttributeBoolean("is_bridge", true) end
    if tunnel then way:AttributeBoolean("is_tunnel", true) end
    way:MinZoom(11)
    return
  end

  if not closed then return end

  -- Land use: landuse, leisure and amenity areas.
  local lu = way:Find("landuse")
  local leisure = way:Find("leisure")
  local amenity = way:Find("amenity")
  local luKind = landuseKind[lu] or landuseKind[leisure] or landuseKind[amenity] or landuseKind[way:Find("aeroway")]
  if luKind and luKind ~= "residential" and luKind ~= "commercial" then
    -- The largest areas (a national park, a forest, an airport) from zoom 10, the rest
    -- (a school's grounds, a park) from 12.
    local mz = areaZoom(way:Area()) <= 7 and 10 or 12
    way:Layer("landuse", true)
    way:Attribute("kind", luKind)
    way:AttributeNumeric("min_zoom", mz)
    way:MinZoom(mz)
    names(way)
  end

  if building ~= "" and building ~= "no" then
    way:Layer("buildings", true)
    way:Attribute("kind", "building")
    way:AttributeNumeric("min_zoom", 14)
    way:MinZoom(14)
  end

  local named = way:Find("name") ~= ""
  local wrote = false
  if named or way:Find("tourism") ~= "" then wrote = poi(way, true) end
  local hn = way:Find("addr:housenumber")
  if hn ~= "" and not wrote then
    way:LayerAsCentroid("buildings")
    way:Attribute("kind", "address")
    way:Attribute("addr_housenumber", hn)
    way:AttributeNumeric("min_zoom", 18)
    way:MinZoom(15)
  end
end
