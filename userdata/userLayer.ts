// A user layer: a GeoJSON file the user imported, with what they declared
// about it, and the record kept of it in the object database (its
// declaration, its place in the list and its features' stored form). The
// colour rule and the ids of new layers live here too.
import { findCatalogLayer, type LegalStatus } from '../layers/catalog';
import { featuresBounds, type BBox } from '../map/geometry';
import type { FeatureCollection } from './geojson';
import { decodeBody, encodeBody, isLayerBody, type LayerBody } from './layerBody';
import { isBodyDigest, type BodyDigest } from './bodyDigest';

export interface UserLayer {
  /** Creation time in ms since the epoch, base 36. */
  id: string;
  /** Declared name, trimmed, never empty. */
  title: string;
  /** Name of the imported file, extension included. */
  fileName: string;
  /** Catalog layer (planning or transport) this data stands for, or null. */
  targetLayerId: string | null;
  legalStatus: LegalStatus;
  /** Trimmed; never empty when the status is approved or adjusted. */
  documentNumber: string;
  /** Who supplied the data and when; trimmed, never empty. */
  sourceNote: string;
  /** #rrggbb, fixed at import. */
  color: string;
  /** ISO 8601 UTC with milliseconds. */
  importedAt: string;
  /**
   * The features, when the page holds them (a layer made from features in
   * hand). A stored or imported layer has only `body`: its features are held
   * by the layers' worker (userdata/layerFeatures.ts), which answers point
   * information and search, and an export reads them from `body`.
   */
  data?: FeatureCollection;
  /** Key of the plane grid (userdata/grids.ts) the file was converted from on import, if it was. */
  sourceGrid?: string;
  /** The features' stored form (also what the map draws from); made from `data` when absent. */
  body?: LayerBody;
  /** [west, south, east, north] of the features, kept with the layer so the view can fit it before they are rebuilt. */
  bbox?: BBox | null;
  /** What `body` was when it was written (absent in layers stored before it was kept, and in new ones). */
  digest?: BodyDigest;
}

/** A layer whose features are at hand. */
export type UserLayerWithFeatures = UserLayer & { data: FeatureCollection };

/** Number of features of a layer (known before they are rebuilt). */
export function userLayerCount(layer: Pick<UserLayer, 'data' | 'body'>): number {
  return layer.data ? layer.data.features.length : (layer.body?.count ?? 0);
}

/** Bounds of a layer's features: kept with it, or measured from the features at hand. */
export function userLayerBounds(layer: Pick<UserLayer, 'data' | 'bbox'>): BBox | undefined {
  if (layer.bbox) return layer.bbox;
  return layer.data ? featuresBounds(layer.data.features) : undefined;
}

/** The features of a layer: those at hand, or rebuilt from its stored form. */
export async function userLayerFeatures(layer: Pick<UserLayer, 'data' | 'body'>): Promise<FeatureCollection> {
  if (layer.data) return layer.data;
  if (layer.body) return decodeBody(layer.body);
  return { type: 'FeatureCollection', features: [] };
}

export const USER_LAYER_PALETTE = ['#f0782c', '#2bb3a3', '#b07cf0', '#ef6fa6', '#5fbf6a', '#3fa7d6', '#d9b44a'] as const;

export const USER_OVERLAY_PREFIX = 'user-';

/** The overlay id and layer-state key of a user layer. */
export function userOverlayId(id: string): string {
  return USER_OVERLAY_PREFIX + id;
}

/** The id of a layer created at `now` (ms since the epoch). */
export function newUserLayerId(now: number): string {
  return Math.floor(now).toString(36);
}

/** The palette colour for a new layer: the entry at the number of existing layers, modulo 7. */
export function pickUserLayerColor(list: readonly unknown[]): string {
  return USER_LAYER_PALETTE[list.length % USER_LAYER_PALETTE.length];
}

/** Colour of a new layer: its target's colour when the target is in the catalog, else the palette's. */
export function newUserLayerColor(targetLayerId: string | null, list: readonly unknown[]): string {
  const target = targetLayerId ? findCatalogLayer(targetLayerId) : undefined;
  return target ? target.color : pickUserLayerColor(list);
}

/** What is kept of a layer: its declaration, its place in the list and its features' stored form. */
export interface StoredUserLayer extends Omit<UserLayer, 'data' | 'body'> {
  position: number;
  body: LayerBody;
}

const DECLARATION_KEYS = [
  'id',
  'title',
  'fileName',
  'targetLayerId',
  'legalStatus',
  'documentNumber',
  'sourceNote',
  'color',
  'importedAt',
] as const;

/** A layer of the old whole-list form the views can draw: an id, a title and a collection of features. */
export function isUserLayerRecord(v: unknown): v is UserLayer {
  if (typeof v !== 'object' || v === null) return false;
  const r = v as Partial<UserLayer>;
  return typeof r.id === 'string' && typeof r.title === 'string' && Array.isArray(r.data?.features);
}

/** A record of the current form: an id, a title, a place in the list and a well-formed stored form. */
export function isStoredRecord(v: unknown): v is StoredUserLayer {
  if (typeof v !== 'object' || v === null) return false;
  const r = v as Partial<StoredUserLayer>;
  return typeof r.id === 'string' && typeof r.title === 'string' && typeof r.position === 'number' && isLayerBody(r.body);
}

/** The record of a layer at a place in the list. */
export function storedRecord(layer: UserLayer, position: number): StoredUserLayer {
  const record = {} as Record<string, unknown>;
  for (const key of DECLARATION_KEYS) record[key] = layer[key];
  if (layer.sourceGrid) record.sourceGrid = layer.sourceGrid;
  const bbox = userLayerBounds(layer);
  if (bbox) record.bbox = bbox;
  if (layer.digest) record.digest = layer.digest;
  record.position = position;
  record.body = layer.body ?? encodeBody(layer.data ?? { type: 'FeatureCollection', features: [] });
  return record as unknown as StoredUserLayer;
}

const isBBox = (v: unknown): v is BBox => Array.isArray(v) && v.length === 4 && v.every((n) => typeof n === 'number' && Number.isFinite(n));

/** The layer of a record as the list takes it: without its features, which are rebuilt later. */
export function listedLayerFromRecord(record: StoredUserLayer): UserLayer {
  const layer = {} as Record<string, unknown>;
  for (const key of DECLARATION_KEYS) layer[key] = record[key];
  if (typeof record.sourceGrid === 'string') layer.sourceGrid = record.sourceGrid;
  if (isBBox(record.bbox)) layer.bbox = record.bbox;
  if (isBodyDigest(record.digest)) layer.digest = record.digest;
  layer.body = record.body;
  return layer as unknown as UserLayer;
}

/** The layer of a record, its features rebuilt from their stored form. */
export async function layerFromRecord(record: StoredUserLayer): Promise<UserLayerWithFeatures> {
  const layer = listedLayerFromRecord(record);
  return { ...layer, data: await decodeBody(record.body) };
}

/** A stored layer that could not be read: what is known of it, to tell the user and to delete it. */
export interface UnreadableUserLayer {
  id: string;
  /** The declared name, '' when even that could not be read. */
  title: string;
  fileName: string;
}

/** What can be told of a record that cannot be used (its key, and its name where it still has one). */
export function unreadableEntry(id: string, record: unknown): UnreadableUserLayer {
  const r = (typeof record === 'object' && record !== null ? record : {}) as Partial<Record<'title' | 'fileName', unknown>>;
  return {
    id,
    title: typeof r.title === 'string' ? r.title : '',
    fileName: typeof r.fileName === 'string' ? r.fileName : '',
  };
}
