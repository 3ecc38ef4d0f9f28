// The one application state, offered to every view below `AppRoot`.
import { createContext } from 'preact';
import { useContext } from 'preact/hooks';
import type { AppState } from './state';

export const AppContext = createContext<AppState | null>(null);

/** The application state; fails outside `AppRoot`. */
export function useApp(): AppState {
  const app = useContext(AppContext);
  if (!app) throw new Error('useApp phải dùng trong AppContext');
  return app;
}
