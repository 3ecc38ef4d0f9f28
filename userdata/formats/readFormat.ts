// The reader of each format, loaded only when a file of its kind arrives.
import { GeoJsonError } from '../geojson';
import type { FileFormat, FormatChoice, FormatFile, FormatRead } from './formatRead';

const DWG_ADVICE =
  'Tệp DWG chưa đọc được trực tiếp. Hãy mở bản vẽ trong AutoCAD hoặc phần mềm CAD khác, chọn Save As (Lưu thành) với kiểu tệp “DXF” (AutoCAD DXF, dạng ASCII), rồi nhập tệp .dxf đó.';

/** Reads a file of `format` (with the files chosen with it) into a FeatureCollection as GeoJSON would hold it. */
export async function readFormat(format: FileFormat, files: readonly FormatFile[], choice: FormatChoice): Promise<FormatRead> {
  const file = files[0];
  switch (format) {
    case 'kml':
      return (await import('./kml')).readKml(file, choice);
    case 'kmz':
      return (await import('./kml')).readKmz(file, choice);
    case 'gpx':
      return (await import('./kml')).readGpx(file, choice);
    case 'zip':
      return (await import('./shapefile')).readShapefileZip(file, choice);
    case 'shp':
      return (await import('./shapefile')).readShapefiles(files, choice, false);
    case 'dxf':
      return (await import('./dxf')).readDxf(file, choice);
    case 'dwg':
      throw new GeoJsonError(DWG_ADVICE);
    case 'csv':
      return (await import('./csv')).readCsv(file, choice);
  }
}
