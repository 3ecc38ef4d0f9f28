// A small reader of Mapbox vector tiles (uncompressed protobuf) for checks
// and benchmarks over the built archive: per layer its encoded size and its
// features' properties. Geometry is skipped.

export type TileValue = string | number | boolean;

export interface TileLayer {
  name: string;
  /** Bytes of the layer message inside the tile. */
  bytes: number;
  features: Array<Record<string, TileValue>>;
}

class Reader {
  pos: number;
  constructor(
    readonly buf: Uint8Array,
    start = 0,
    readonly end = buf.length,
  ) {
    this.pos = start;
  }
  varint(): number {
    let value = 0;
    let scale = 1;
    for (;;) {
      const byte = this.buf[this.pos++];
      value += (byte & 0x7f) * scale;
      if (byte < 0x80) return value;
      scale *= 128;
    }
  }
  /** The bounds of a length-delimited field's body; moves past it. */
  bytes(): [number, number] {
    const len = this.varint();
    const start = this.pos;
    this.pos += len;
    return [start, start + len];
  }
  skip(wire: number): void {
    if (wire === 0) this.varint();
    else if (wire === 1) this.pos += 8;
    else if (wire === 2) this.bytes();
    else if (wire === 5) this.pos += 4;
    else throw new Error(`vector tile: wire type ${wire}`);
  }
}

const utf8 = new TextDecoder();

function readValue(buf: Uint8Array, start: number, end: number): TileValue {
  const r = new Reader(buf, start, end);
  let value: TileValue = '';
  const view = new DataView(buf.buffer, buf.byteOffset);
  while (r.pos < end) {
    const key = r.varint();
    const field = key >>> 3;
    if (field === 1) {
      const [s, e] = r.bytes();
      value = utf8.decode(buf.subarray(s, e));
    } else if (field === 2) {
      value = view.getFloat32(r.pos, true);
      r.pos += 4;
    } else if (field === 3) {
      value = view.getFloat64(r.pos, true);
      r.pos += 8;
    } else if (field === 4 || field === 5) {
      value = r.varint();
    } else if (field === 6) {
      const n = r.varint();
      value = n % 2 === 0 ? n / 2 : -(n + 1) / 2;
    } else if (field === 7) {
      value = r.varint() !== 0;
    } else {
      r.skip(key & 7);
    }
  }
  return value;
}

function readLayer(buf: Uint8Array, start: number, end: number): TileLayer {
  const r = new Reader(buf, start, end);
  let name = '';
  const keys: string[] = [];
  const values: TileValue[] = [];
  const tagLists: Array<[number, number]> = [];
  while (r.pos < end) {
    const key = r.varint();
    const field = key >>> 3;
    if (field === 1) {
      const [s, e] = r.bytes();
      name = utf8.decode(buf.subarray(s, e));
    } else if (field === 2) {
      const [s, e] = r.bytes();
      const f = new Reader(buf, s, e);
      let tags: [number, number] = [0, 0];
      while (f.pos < e) {
        const k = f.varint();
        if (k >>> 3 === 2 && (k & 7) === 2) tags = f.bytes();
        else f.skip(k & 7);
      }
      tagLists.push(tags);
    } else if (field === 3) {
      const [s, e] = r.bytes();
      keys.push(utf8.decode(buf.subarray(s, e)));
    } else if (field === 4) {
      const [s, e] = r.bytes();
      values.push(readValue(buf, s, e));
    } else {
      r.skip(key & 7);
    }
  }
  const features = tagLists.map(([s, e]) => {
    const props: Record<string, TileValue> = {};
    const t = new Reader(buf, s, e);
    while (t.pos < e) {
      const k = t.varint();
      const v = t.varint();
      props[keys[k]] = values[v];
    }
    return props;
  });
  return { name, bytes: end - start, features };
}

/** The layers of one uncompressed vector tile, in tile order. */
export function readVectorTile(tile: Uint8Array): TileLayer[] {
  const r = new Reader(tile);
  const layers: TileLayer[] = [];
  while (r.pos < tile.length) {
    const key = r.varint();
    if (key >>> 3 === 3 && (key & 7) === 2) {
      const [s, e] = r.bytes();
      layers.push(readLayer(tile, s, e));
    } else {
      r.skip(key & 7);
    }
  }
  return layers;
}
