import { render } from 'preact';
render(<p>Ordavia</p>, document.getElementById('root')!);
