// The six illustrations the panels show. Colours come from the theme
// (--il-* and the accent colours); moving parts use the shared animation
// classes (.float, .pulse-ring, .crawl, .draw, .drop), which stop under
// "motion-off" and the reduced-motion preference, leaving the final picture.
import type { ComponentChildren } from 'preact';

interface ArtProps {
  class?: string;
}

function Art(props: { label: string; w: number; h: number; class?: string; children: ComponentChildren }) {
  return (
    <svg
      class={props.class ? `illus ${props.class}` : 'illus'}
      viewBox={`0 0 ${props.w} ${props.h}`}
      width={props.w}
      height={props.h}
      role="img"
      aria-label={props.label}
    >
      {props.children}
    </svg>
  );
}

/** A small map tile: background, grid and a river curve. */
function MapTile(props: { x: number; y: number; w: number; h: number; river?: boolean }) {
  const { x, y, w, h } = props;
  const lines: string[] = [];
  for (let i = 1; i < 4; i++) lines.push(`M${x + (w * i) / 4} ${y}v${h}`, `M${x} ${y + (h * i) / 4}h${w}`);
  return (
    <g>
      <rect x={x} y={y} width={w} height={h} rx="6" fill="var(--il-sky-bottom)" stroke="var(--il-grid)" />
      <path d={lines.join('')} stroke="var(--il-grid)" stroke-width="1" fill="none" />
      {props.river !== false && (
        <path
          d={`M${x} ${y + h * 0.7}C${x + w * 0.3} ${y + h * 0.45} ${x + w * 0.55} ${y + h * 0.95} ${x + w} ${y + h * 0.55}`}
          stroke="var(--accent-2)"
          stroke-width="4"
          stroke-linecap="round"
          fill="none"
          opacity="0.85"
        />
      )}
    </g>
  );
}

function Pin(props: { x: number; y: number; class?: string }) {
  const { x, y } = props;
  return (
    <g class={props.class}>
      <path
        d={`M${x} ${y}s-9-8.5-9-15a9 9 0 0 1 18 0c0 6.5-9 15-9 15z`}
        fill="var(--accent)"
        stroke="var(--surface)"
        stroke-width="2"
      />
      <circle cx={x} cy={y - 15} r="3.2" fill="var(--surface)" />
    </g>
  );
}

/** Wide river-city scene: sky, sun, blocks, a river that draws itself, a pin that drops. */
export function CityRiverIllustration({ class: c }: ArtProps) {
  return (
    <Art label="Minh họa đô thị ven sông" w={360} h={170} class={c}>
      <defs>
        <linearGradient id="il-sky" x1="0" y1="0" x2="0" y2="1">
          <stop offset="0" stop-color="var(--il-sky-top)" />
          <stop offset="1" stop-color="var(--il-sky-bottom)" />
        </linearGradient>
        <linearGradient id="il-river" x1="0" y1="0" x2="1" y2="0">
          <stop offset="0" stop-color="#f0a35e" />
          <stop offset="1" stop-color="#e2694a" />
        </linearGradient>
      </defs>
      <rect width="360" height="170" rx="14" fill="url(#il-sky)" />
      <circle cx="292" cy="42" r="18" fill="var(--accent-2)" opacity="0.85" />
      <path d="M0 120h360M60 0v170M150 0v170M240 0v170" stroke="var(--il-grid)" fill="none" />
      <path d="M14 110V74h22v-14h18v50zM70 110V58h26v52zM112 110V80h20V66h22v44zM196 110V70h24v40zM250 110V52h20v-10h16v68zM300 110V76h40v34z" fill="var(--il-far)" />
      <path d="M30 120V92h26v28zM88 120V84h30v36zM170 120V94h22v26zM228 120V88h34v32zM318 120V98h26v22z" fill="var(--il-near)" />
      <path class="draw" pathLength={100} d="M0 148C70 126 120 164 190 142S300 124 360 140" stroke="url(#il-river)" stroke-width="9" stroke-linecap="round" fill="none" />
      <path d="M150 150q30-22 60 0M150 150h60" stroke="var(--il-bridge)" stroke-width="2.5" fill="none" />
      <Pin x={200} y={104} class="drop" />
    </Art>
  );
}

/** Three stacked map sheets; the top one a crawling dashed outline with a floating badge. */
export function EmptyLayersIllustration({ class: c }: ArtProps) {
  const sheet = (dy: number) => `M20 ${70 + dy}L80 ${48 + dy}L140 ${70 + dy}L80 ${92 + dy}z`;
  return (
    <Art label="Lớp chưa có dữ liệu" w={160} h={130} class={c}>
      <path d={sheet(24)} fill="var(--il-far)" />
      <path d={sheet(12)} fill="var(--il-near)" opacity="0.9" />
      <path class="crawl" d={sheet(0)} fill="var(--surface)" fill-opacity="0.35" stroke="var(--accent-2)" stroke-width="2" stroke-dasharray="6 4" />
      <g class="float">
        <circle cx="122" cy="34" r="14" fill="var(--accent)" />
        <path d="M122 27v8M122 40h.01" stroke="var(--accent-ink)" stroke-width="3" stroke-linecap="round" />
      </g>
    </Art>
  );
}

/** A device screen showing a map, with a floating download badge. */
export function OfflineDeviceIllustration({ class: c }: ArtProps) {
  return (
    <Art label="Bản đồ lưu trên thiết bị" w={160} h={130} class={c}>
      <rect x="36" y="10" width="74" height="112" rx="12" fill="var(--il-near)" />
      <MapTile x={42} y={20} w={62} h={90} />
      <g class="float">
        <circle cx="118" cy="92" r="17" fill="var(--jade)" />
        <path d="M118 83v15M112 92l6 6 6-6M110 102h16" stroke="#fff" stroke-width="2.5" stroke-linecap="round" stroke-linejoin="round" fill="none" />
      </g>
    </Art>
  );
}

/** A map grid with a road curve and a floating location pin. */
export function NoResultsIllustration({ class: c }: ArtProps) {
  return (
    <Art label="Chưa có kết quả" w={160} h={130} class={c}>
      <MapTile x={14} y={24} w={132} h={96} river={false} />
      <path d="M14 98C50 88 62 54 100 58S136 40 146 36" stroke="var(--il-bridge)" stroke-width="5" stroke-linecap="round" fill="none" opacity="0.55" />
      <ellipse cx="82" cy="76" rx="10" ry="3.5" fill="var(--il-far)" />
      <Pin x={82} y={62} class="float" />
    </Art>
  );
}

/** A floating document with a folded corner and an arrow from it into a small map. */
export function ImportFileIllustration({ class: c }: ArtProps) {
  return (
    <Art label="Nhập tệp GeoJSON" w={160} h={130} class={c}>
      <MapTile x={74} y={56} w={76} h={62} />
      <g class="float">
        <path d="M14 12h38l14 14v52H14z" fill="var(--surface)" stroke="var(--il-grid)" stroke-width="2" />
        <path d="M52 12v14h14" fill="var(--il-near)" stroke="var(--il-grid)" stroke-width="2" stroke-linejoin="round" />
        <path d="M22 40h28M22 50h36M22 60h24" stroke="var(--il-far)" stroke-width="3" stroke-linecap="round" />
        <text x="22" y="33" font-size="9" font-weight="700" fill="var(--accent)">{'{ }'}</text>
      </g>
      <path d="M56 88q14 4 26 0M76 82l7 6-7 6" stroke="var(--accent-2)" stroke-width="3" stroke-linecap="round" stroke-linejoin="round" fill="none" />
    </Art>
  );
}

/** A map with a pulsing tap ring. */
export function TapMapIllustration({ class: c }: ArtProps) {
  return (
    <Art label="Chạm vào bản đồ" w={160} h={130} class={c}>
      <MapTile x={14} y={14} w={132} h={102} />
      <circle class="pulse-ring" cx="80" cy="64" r="20" fill="none" stroke="var(--jade)" stroke-width="3" />
      <circle cx="80" cy="64" r="7" fill="var(--jade)" stroke="var(--surface)" stroke-width="2" />
    </Art>
  );
}

