// The application's mark: a rounded city square with blocks, a river and a pin.
// The animated form draws the river, grows the blocks, drops the pin and pulses
// a ring at its foot; the still form shows the final picture without the ring.
// The pulse repeats for as long as the mark is shown, so `pulse` can hold it back.
import { useId } from 'preact/hooks';

export interface LogoProps {
  size?: number;
  animated?: boolean;
  /** With `animated`: whether the ring pulses (default true). */
  pulse?: boolean;
  class?: string;
}

const BLOCKS: Array<[x: number, y: number, w: number, h: number, fill: string, opacity?: number]> = [
  [7, 7, 11, 10, '#2bb3a3'],
  [26, 6, 11, 12, '#3a5f8f'],
  [46, 8, 11, 10, '#d9b44a'],
  [7, 45, 12, 12, '#3a5f8f'],
  [45, 46, 12, 11, '#2bb3a3', 0.8],
];

export function Logo({ size = 42, animated = false, pulse = true, class: className }: LogoProps) {
  const uid = useId().replace(/[^a-zA-Z0-9_-]/g, '');
  const bg = `logo-bg-${uid}`;
  const river = `logo-river-${uid}`;
  return (
    <svg
      class={`logo${animated ? ' logo-anim' : ''}${className ? ` ${className}` : ''}`}
      viewBox="0 0 64 64"
      width={size}
      height={size}
      role="img"
      aria-label="Ordavia"
    >
      <defs>
        <linearGradient id={bg} x1="0" y1="0" x2="1" y2="1">
          <stop offset="0" stop-color="#16243d" />
          <stop offset="1" stop-color="#0a1324" />
        </linearGradient>
        <linearGradient id={river} x1="0" y1="0" x2="1" y2="0">
          <stop offset="0" stop-color="#f0a35e" />
          <stop offset="1" stop-color="#e2694a" />
        </linearGradient>
      </defs>
      <rect x="2" y="2" width="60" height="60" rx="15" fill={`url(#${bg})`} />
      <path d="M22 2v60M42 2v60M2 22h60M2 42h60" stroke="#2a3b5c" stroke-width="1" fill="none" />
      {BLOCKS.map(([x, y, w, h, fill, opacity], i) => (
        <rect class={`logo-block logo-block-${i + 1}`} x={x} y={y} width={w} height={h} rx="2.5" fill={fill} opacity={opacity} />
      ))}
      <path
        class="logo-river"
        pathLength={100}
        d="M2 39C14 31 21 45 32 38S51 27 62 31"
        fill="none"
        stroke={`url(#${river})`}
        stroke-width="6"
        stroke-linecap="round"
      />
      {animated && pulse && <ellipse class="logo-ring" cx="32" cy="47" rx="7" ry="2.6" fill="none" stroke="#f6f1e7" stroke-width="1.4" />}
      <g class="logo-pin">
        <path d="M32 47S22.5 36.5 22.5 29.5a9.5 9.5 0 0 1 19 0C41.5 36.5 32 47 32 47z" fill="#f6f1e7" />
        <circle cx="32" cy="29.5" r="3.6" fill="#e2694a" />
      </g>
    </svg>
  );
}
