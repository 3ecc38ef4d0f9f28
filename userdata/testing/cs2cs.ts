// PROJ's own answer for test oracles, through the EPSG database's definitions.
import { execFileSync } from 'node:child_process';

/** Lines of "a b" in, [a, b] pairs out (EPSG:4326 takes latitude first, the grids easting first). */
export function cs2cs(from: string, to: string, points: readonly (readonly [number, number])[]): [number, number][] {
  const out = execFileSync('cs2cs', ['-f', '%.10f', from, to], {
    input: points.map((p) => `${p[0]} ${p[1]}`).join('\n') + '\n',
    encoding: 'utf8',
  });
  return out
    .trim()
    .split('\n')
    .map((line) => {
      const [a, b] = line.trim().split(/\s+/).map(Number);
      return [a, b];
    });
}
