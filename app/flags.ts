// The effective flags the rest of the application obeys, and the toast list
// rule. Pure functions of their inputs.
import type { Settings, Toast } from './types';

/** What the platform reports, as the derived flags need it. */
export interface PlatformInputs {
  /** The system asks for reduced motion. */
  reducedMotion: boolean;
  /** The system prefers a dark colour scheme. */
  darkScheme: boolean;
  /** Last battery level read (0 to 1), or null while never read. */
  batteryLevel: number | null;
  /** The battery was charging at the last reading. */
  charging: boolean;
}

export interface DerivedFlags {
  saving: boolean;
  battery: number | null;
  motion: boolean;
  dark: boolean;
}

export function deriveFlags(settings: Settings, platform: PlatformInputs): DerivedFlags {
  const { batteryLevel } = platform;
  const saving =
    settings.power === 'on' ||
    (settings.power === 'auto' && batteryLevel !== null && batteryLevel <= 0.3 && !platform.charging);
  return {
    saving,
    battery: batteryLevel === null ? null : Math.round(batteryLevel * 100),
    motion: settings.motion === true && !platform.reducedMotion && !saving,
    dark: settings.theme === 'system' ? platform.darkScheme : settings.theme === 'dark',
  };
}

/** Pixel ratio to draw the map at: 1 while saving, else the device's (1 when unknown) capped at 2. */
export function pixelRatioFor(saving: boolean, devicePixelRatio: number | null | undefined): number {
  if (saving) return 1;
  const ratio = typeof devicePixelRatio === 'number' && devicePixelRatio > 0 ? devicePixelRatio : 1;
  return Math.min(ratio, 2);
}

export const TOAST_LIMIT = 3;

/** The list after showing `toast`: the last two already shown, then the new one. */
export function pushToast(list: readonly Toast[], toast: Toast): Toast[] {
  return [...list.slice(-(TOAST_LIMIT - 1)), toast];
}

/** How long a toast of `kind` stays, in milliseconds. */
export function toastLifetime(kind: Toast['kind']): number {
  return kind === 'error' ? 7000 : 4200;
}
