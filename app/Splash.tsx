// The intro splash over the whole window; `AppRoot` removes it.
import { Logo } from './Logo';

export function Splash() {
  return (
    <div class="splash" aria-hidden="true">
      <div class="splash-column">
        <Logo size={96} animated />
        <div class="splash-title">Ordavia</div>
        <div class="splash-line">Bản đồ · Tra cứu · Nguồn pháp lý</div>
      </div>
    </div>
  );
}
