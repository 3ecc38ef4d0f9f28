import { describe, expect, it } from 'vitest';
import { BASEMAP_LABELS, resolveBasemap } from './basemap';
import { ATTRIBUTION, offlineStyle, osmRasterStyle, vectorStyleUrl } from './styles';
import { CONFIG } from '../app/config';

describe('resolveBasemap', () => {
  // mode, online, offline basemap available → effective
  it.each([
    ['auto', true, true, 'vector'],
    ['auto', true, false, 'vector'],
    ['auto', false, true, 'offline'],
    ['auto', false, false, 'vector'],
    ['vector', true, true, 'vector'],
    ['vector', true, false, 'vector'],
    ['vector', false, true, 'offline'],
    ['vector', false, false, 'vector'],
    ['osm', true, true, 'osm'],
    ['osm', true, false, 'osm'],
    ['osm', false, true, 'offline'],
    ['osm', false, false, 'osm'],
    ['offline', true, true, 'offline'],
    ['offline', true, false, 'offline'],
    ['offline', false, true, 'offline'],
    ['offline', false, false, 'offline'],
    ['satellite', true, false, 'osm'],
    ['satellite', false, true, 'offline'],
  ] as const)('%s, online %s, archive %s → %s', (mode, online, available, effective) => {
    expect(resolveBasemap(mode, online, available)).toBe(effective);
    // an online basemap that loads changes nothing
    expect(resolveBasemap(mode, online, available, false)).toBe(effective);
  });

  // a network that is up but reaches no map server: mode, archive available → effective
  it.each([
    ['auto', true, 'offline'],
    ['auto', false, 'vector'],
    ['vector', true, 'offline'],
    ['vector', false, 'vector'],
    ['osm', true, 'offline'],
    ['osm', false, 'osm'],
    ['offline', true, 'offline'],
    ['offline', false, 'offline'],
  ] as const)('%s online but failed, archive %s → %s', (mode, available, effective) => {
    expect(resolveBasemap(mode, true, available, true)).toBe(effective);
    // also when the network state is already lost
    expect(resolveBasemap(mode, false, available, true)).toBe(available || mode === 'offline' ? 'offline' : effective);
  });
});

describe('BASEMAP_LABELS', () => {
  it('lists the four modes in display order', () => {
    expect(BASEMAP_LABELS.map(([m]) => m)).toEqual(['auto', 'vector', 'osm', 'offline']);
    expect(BASEMAP_LABELS[0][1]).toBe('Tự động (trực tuyến, mất mạng thì dùng gói)');
    expect(BASEMAP_LABELS[3][1]).toBe('Gói ngoại tuyến trên thiết bị');
  });
});

describe('styles', () => {
  it('vector style address follows the theme', () => {
    expect(vectorStyleUrl(false)).toBe(`${CONFIG.vectorStyleBase}liberty`);
    expect(vectorStyleUrl(true)).toBe(`${CONFIG.vectorStyleBase}dark`);
    expect(vectorStyleUrl(true)).toMatch(/\/styles\/dark$/);
  });

  it('raster style: one osm source, one base layer, no glyphs or sprite', () => {
    const s = osmRasterStyle();
    expect(s.version).toBe(8);
    expect(s.sources).toEqual({
      osm: { type: 'raster', tiles: [CONFIG.osmRasterTiles], tileSize: 256, maxzoom: 19, attribution: ATTRIBUTION.osm },
    });
    expect(s.layers).toEqual([{ id: 'base', type: 'raster', source: 'osm' }]);
    expect(s.glyphs).toBeUndefined();
    expect(s.sprite).toBeUndefined();
    expect(CONFIG.osmRasterTiles.endsWith('{z}/{x}/{y}.png')).toBe(true);
  });

  it('attributions link out without access to the opener', () => {
    expect(ATTRIBUTION.osm).toMatch(/^© <a href="[^"]+" target="_blank" rel="noopener noreferrer">OpenStreetMap contributors<\/a>$/);
    expect(ATTRIBUTION.protomaps).toMatch(/^<a href="[^"]+" target="_blank" rel="noopener noreferrer">Protomaps<\/a>$/);
    expect(ATTRIBUTION.openmaptiles).toMatch(/^© <a href="[^"]+" target="_blank" rel="noopener noreferrer">OpenMapTiles<\/a>$/);
  });

  const LAYER_IDS =
    'background,earth,landcover,landuse_park,landuse_urban_green,landuse_hospital,landuse_industrial,landuse_school,landuse_beach,landuse_zoo,landuse_aerodrome,roads_runway,roads_taxiway,landuse_runway,water,water_stream,water_river,landuse_pedestrian,landuse_pier,roads_tunnels_other_casing,roads_tunnels_minor_casing,roads_tunnels_link_casing,roads_tunnels_major_casing,roads_tunnels_highway_casing,roads_tunnels_other,roads_tunnels_minor,roads_tunnels_link,roads_tunnels_major,roads_tunnels_highway,buildings,roads_pier,roads_minor_service_casing,roads_minor_casing,roads_link_casing,roads_major_casing_late,roads_highway_casing_late,roads_other,roads_link,roads_minor_service,roads_minor,roads_major_casing_early,roads_major,roads_highway_casing_early,roads_highway,roads_rail,boundaries_country,boundaries,roads_bridges_other_casing,roads_bridges_link_casing,roads_bridges_minor_casing,roads_bridges_major_casing,roads_bridges_other,roads_bridges_minor,roads_bridges_link,roads_bridges_major,roads_bridges_highway_casing,roads_bridges_highway,address_label,water_waterway_label,roads_oneway,roads_labels_minor,water_label_ocean,earth_label_islands,water_label_lakes,roads_shields,roads_labels_major,pois,places_subplace,places_region,places_locality,places_country'.split(
      ',',
    );

  it.each([
    [false, 'light'],
    [true, 'dark'],
  ])('offline style, dark %s → %s flavour on the own origin', (dark, flavour) => {
    const s = offlineStyle('pmtiles://hanoi-123.pmtiles', dark, 'ordavia://app', '/');
    expect(s.glyphs).toBe('ordavia://app/fonts/{fontstack}/{range}.pbf');
    expect(s.sprite).toBe(`ordavia://app/sprites/${flavour}`);
    expect(s.sources).toEqual({
      protomaps: {
        type: 'vector',
        url: 'pmtiles://hanoi-123.pmtiles',
        attribution: `${ATTRIBUTION.protomaps} ${ATTRIBUTION.openmaptiles} ${ATTRIBUTION.osm}`,
      },
    });
    expect(s.layers.map((l) => l.id)).toEqual(LAYER_IDS);
    expect(s.layers.filter((l) => l.type !== 'background').every((l) => 'source' in l && l.source === 'protomaps')).toBe(true);
    // Labels prefer the Vietnamese name and use only the shipped font stacks (plus the library's Devanagari fallback).
    const text = JSON.stringify(s.layers.find((l) => l.id === 'places_locality'));
    expect(text).toContain('name:vi');
    const fonts = new Set(JSON.stringify(s.layers).match(/Noto Sans [A-Za-z ]+?(?=")/g));
    expect([...fonts].filter((f) => !f.includes('Devanagari')).sort()).toEqual(['Noto Sans Italic', 'Noto Sans Medium', 'Noto Sans Regular']);
  });

  it('themes differ in colour, not in structure', () => {
    const light = offlineStyle('pmtiles://a', false, 'http://x', '/');
    const dark = offlineStyle('pmtiles://a', true, 'http://x', '/');
    expect(light.layers.map((l) => l.id)).toEqual(dark.layers.map((l) => l.id));
    expect(JSON.stringify(light.layers[0])).not.toBe(JSON.stringify(dark.layers[0]));
  });

  it.each([
    ['http://127.0.0.1:8080', '/', 'http://127.0.0.1:8080/sprites/light'],
    ['http://127.0.0.1:8080/', '/', 'http://127.0.0.1:8080/sprites/light'],
    ['https://example.org', '/ordavia/', 'https://example.org/ordavia/sprites/light'],
    ['https://example.org', 'ordavia', 'https://example.org/ordavia/sprites/light'],
  ])('origin %s with base %s', (origin, base, sprite) => {
    expect(offlineStyle('pmtiles://a', false, origin, base).sprite).toBe(sprite);
  });
});
