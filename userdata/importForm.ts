// The import panel's rules without the view: readiness of the declaration,
// the proposed layer name and the texts of the statistics preview.
import { formatNumber } from '../map/format';
import type { LegalStatus } from '../layers/catalog';
import { clipText, type ImportStats } from './geojson';
import type { SourceInfo } from './formats/formatRead';
import { sourceWithConversion, type Grid } from './grids';
import type { LayerBody } from './layerBody';
import type { UserLayerImport } from './layerList';

/** A validated file waiting for its declaration. */
export interface ImportPreview {
  fileName: string;
  /** The normalised collection in its stored form (still being made while the preview shows). */
  body: Promise<LayerBody>;
  stats: ImportStats;
  /** The plane grid the file's positions were converted from, when they were. */
  grid?: Grid;
  /** The read the preview came from, whose validated features the layer takes. */
  read?: number;
  /** What a file in another format than GeoJSON is (format, encoding, layers, first names). */
  source?: SourceInfo;
}

export interface ImportForm {
  name: string;
  target: string;
  status: LegalStatus;
  documentNumber: string;
  source: string;
  consent: boolean;
}

/** Statuses that claim legal force and so need a document number. */
export function needsDocumentNumber(status: LegalStatus): boolean {
  return status === 'approved' || status === 'adjusted';
}

/** The form can be added: a preview, a name, consent, a number where needed and a source. */
export function isReady(preview: ImportPreview | null, form: ImportForm): boolean {
  return (
    preview !== null &&
    form.name.trim() !== '' &&
    form.consent &&
    (!needsDocumentNumber(form.status) || form.documentNumber.trim() !== '') &&
    form.source.trim() !== ''
  );
}

/** The layer name proposed for a file: its name without a final ".geojson" or ".json". */
export function proposedName(fileName: string): string {
  return fileName.replace(/\.(geojson|json)$/i, '');
}

/** What a layer is added from: a read file (`from`, its stored form `body`) under the form's declaration, titled `title`. */
export function layerImport(
  form: ImportForm,
  title: string,
  from: Pick<ImportPreview, 'fileName' | 'stats' | 'read' | 'grid'>,
  body: LayerBody,
): UserLayerImport {
  return {
    fileName: from.fileName,
    body,
    title,
    targetLayerId: form.target || null,
    legalStatus: form.status,
    documentNumber: form.documentNumber,
    sourceNote: sourceWithConversion(form.source.trim(), from.grid),
    sourceGrid: from.grid?.id,
    bbox: from.stats.bbox,
    read: from.read,
  };
}

/** "Kiểu: Polygon 3, null 1 · Thuộc tính: a, b, …" */
export function typeLine(stats: ImportStats): string {
  let line =
    'Kiểu: ' +
    Object.entries(stats.byType)
      .map(([type, count]) => type + ' ' + count)
      .join(', ');
  if (stats.propertyKeys.length > 0) {
    line += ' · Thuộc tính: ' + stats.propertyKeys.slice(0, 8).map((key) => clipText(key)).join(', ');
    if (stats.propertyKeys.length > 8) line += '…';
  }
  return line;
}

/** The three figures of the statistics row. */
export function statFigures(stats: ImportStats): [string, string, string] {
  return [
    formatNumber(stats.count),
    stats.totalAreaHa >= 1 ? formatNumber(stats.totalAreaHa, 1) : '—',
    stats.totalLengthKm >= 0.01 ? formatNumber(stats.totalLengthKm, 2) : '—',
  ];
}
