// The record of one search hit, shared by every result source: the gazetteer
// ("gz:"), typed coordinates ("coord:"), local layers ("local:") and the online
// search ("osm:").
import type { BBox } from '../map/geometry';

export type Confidence = 'exact' | 'approx' | 'unverified';

export interface SearchResult {
  id: string;
  title: string;
  subtitle: string;
  kind: string;
  lon: number;
  lat: number;
  bbox?: BBox;
  confidence: Confidence;
  note: string;
  source: string;
  score: number;
}
