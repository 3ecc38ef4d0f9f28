// Small labels and legend swatches shared by the layer, information, import
// and sources panels: the legal-status pill, the missing-data, user-data and
// load-error badges, and the fill / line / point swatch of a layer colour.
import type { ComponentChildren } from 'preact';
import { LEGAL_STATUS_LABELS, type LayerGeometry, type LegalStatus } from './catalog';
import './layers.css';

/** A pill with the status's label, tinted by status. */
export function LegalStatusBadge({ status }: { status: LegalStatus }) {
  const label = LEGAL_STATUS_LABELS[status] ?? LEGAL_STATUS_LABELS.unverified;
  return (
    <span class="badge ly-status" data-status={status in LEGAL_STATUS_LABELS ? status : 'unverified'}>
      {label}
    </span>
  );
}

/** Dashed, faint pill: the application has no geometry for the layer. */
export function MissingDataBadge({ children }: { children: ComponentChildren }) {
  return <span class="badge ly-missing">{children}</span>;
}

/** Violet pill: data the user imported. */
export function UserDataBadge({ children }: { children: ComponentChildren }) {
  return <span class="badge ly-user">{children}</span>;
}

/** Pill in the tint of an expired status: the layer's data could not be loaded. */
export function LoadErrorBadge({ children = 'Lỗi tải' }: { children?: ComponentChildren }) {
  return <span class="badge ly-error">{children}</span>;
}

/**
 * Legend swatch: `fill` a tinted square in a border of the colour, `line` a
 * 4 px bar, `point` a filled circle.
 */
export function Swatch({ shape, color }: { shape: LayerGeometry; color: string }) {
  return <span class={`ly-swatch ly-swatch-${shape}`} style={{ '--sw': color }} aria-hidden="true" />;
}
