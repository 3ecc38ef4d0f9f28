// The reference notice: shown at the top of the panel area until the user
// acknowledges the current terms.
import { useApp } from './context';
import { Icon } from './icons';
import { TERMS_VERSION } from '../panels/terms';

export function Notice() {
  const app = useApp();
  if (app.settings.value.acceptedTerms === TERMS_VERSION) return null;
  return (
    <div class="notice" role="note">
      <Icon name="shield" size={22} class="notice-icon" />
      <div class="notice-body">
        <p>
          <strong>Thông tin chỉ để tham khảo.</strong> Ứng dụng không phải sản phẩm của cơ quan nhà nước và không
          thay thế văn bản, chứng chỉ quy hoạch hay thông tin do cơ quan có thẩm quyền cung cấp.
        </p>
        <div class="btn-row">
          <button type="button" class="btn btn-primary" onClick={() => app.updateSettings({ acceptedTerms: TERMS_VERSION })}>
            Tôi đã hiểu
          </button>
          <button type="button" class="btn" onClick={app.openLegal}>
            Đọc điều khoản
          </button>
        </div>
      </div>
    </div>
  );
}
