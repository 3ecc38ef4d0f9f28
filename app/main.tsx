// The application module: styles, fonts and the root view.
import { render } from 'preact';
import './fonts.css';
import './theme.css';
import { AppRoot } from './AppRoot';

render(<AppRoot />, document.getElementById('root')!);
