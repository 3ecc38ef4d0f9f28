// The application module: styles, fonts and the root view.
import { render } from 'preact';
import './fonts.css';
import './theme.css';
import { AppRoot } from './AppRoot';
import { searchOfflineBasemapEarly } from '../packs/state';

// The archive search goes first: the map waits for it, the rest of the page does not.
performance.mark('ordavia:script');
searchOfflineBasemapEarly();
render(<AppRoot />, document.getElementById('root')!);
