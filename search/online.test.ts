import { describe, expect, it } from 'vitest';
import { mapOnlineAnswer, onlineSearchUrl } from './online';

describe('online search request', () => {
  it('sends the parameters in order, the text as typed', () => {
    const url = new URL(onlineSearchUrl(' Văn Miếu ', 'http://127.0.0.1:9/search'));
    expect([...url.searchParams.entries()]).toEqual([
      ['q', ' Văn Miếu '],
      ['format', 'jsonv2'],
      ['countrycodes', 'vn'],
      ['accept-language', 'vi'],
      ['viewbox', '105.28,21.39,106.02,20.56'],
      ['bounded', '1'],
      ['limit', '10'],
      ['addressdetails', '0'],
    ]);
  });
});

describe('online answer mapping', () => {
  it('maps titles, subtitles, positions, boxes and scores', () => {
    const results = mapOnlineAnswer([
      {
        place_id: 123,
        display_name: 'Văn Miếu, Quốc Tử Giám, Phường Văn Miếu - Quốc Tử Giám, Hà Nội, 10000, Việt Nam',
        type: 'attraction',
        lat: '21.0293',
        lon: '105.8355',
        boundingbox: ['21.028', '21.030', '105.834', '105.837'],
      },
      { place_id: 9, display_name: 'Hồ Tây', type: 'water', lat: '21.05', lon: '105.82', boundingbox: ['1', '2', '3'] },
    ]);
    expect(results[0]).toEqual({
      id: 'osm:123',
      title: 'Văn Miếu',
      subtitle: 'Quốc Tử Giám, Phường Văn Miếu - Quốc Tử Giám, Hà Nội',
      kind: 'attraction',
      lon: 105.8355,
      lat: 21.0293,
      bbox: [105.834, 21.028, 105.837, 21.03],
      confidence: 'unverified',
      note: 'Kết quả trực tuyến từ Nominatim/OSM, chưa xác minh.',
      source: 'Nominatim © OpenStreetMap contributors',
      score: 10,
    });
    // A box without exactly four entries is left out; a one-part name has an empty subtitle.
    expect(results[1]).toMatchObject({ id: 'osm:9', title: 'Hồ Tây', subtitle: '', score: 9 });
    expect(results[1].bbox).toBeUndefined();
  });

  it('gives no results for an answer that is not a list', () => {
    expect(mapOnlineAnswer({ error: 'x' })).toEqual([]);
  });
});
