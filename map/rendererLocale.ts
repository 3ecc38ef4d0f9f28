// Every text the renderer itself shows (its controls' titles and accessible
// names, the map's accessible name, the scale bar's units, the gesture hints),
// in Vietnamese. It names every entry of the renderer's own table, so that none
// of its English texts is left over.

export const RENDERER_LOCALE: Readonly<Record<string, string>> = {
  'AttributionControl.ToggleAttribution': 'Hiện/ẩn nguồn dữ liệu bản đồ',
  'AttributionControl.MapFeedback': 'Góp ý về dữ liệu bản đồ',
  'FullscreenControl.Enter': 'Xem toàn màn hình',
  'FullscreenControl.Exit': 'Thoát chế độ toàn màn hình',
  'GeolocateControl.FindMyLocation': 'Tìm vị trí của tôi',
  'GeolocateControl.LocationNotAvailable': 'Không xác định được vị trí',
  'LogoControl.Title': 'Biểu trưng MapLibre',
  'Map.Title': 'Bản đồ',
  'Marker.Title': 'Điểm đánh dấu trên bản đồ',
  'NavigationControl.ResetBearing': 'Kéo để xoay bản đồ, bấm để đưa hướng bắc lên trên',
  'NavigationControl.ZoomIn': 'Phóng to',
  'NavigationControl.ZoomOut': 'Thu nhỏ',
  'Popup.Close': 'Đóng',
  'ScaleControl.Feet': 'ft',
  'ScaleControl.Meters': 'm',
  'ScaleControl.Kilometers': 'km',
  'ScaleControl.Miles': 'dặm',
  'ScaleControl.NauticalMiles': 'hải lý',
  'GlobeControl.Enable': 'Xem dạng quả địa cầu',
  'GlobeControl.Disable': 'Thôi xem dạng quả địa cầu',
  'TerrainControl.Enable': 'Hiện địa hình',
  'TerrainControl.Disable': 'Ẩn địa hình',
  'CooperativeGesturesHandler.WindowsHelpText': 'Giữ Ctrl và cuộn chuột để phóng to, thu nhỏ bản đồ',
  'CooperativeGesturesHandler.MacHelpText': 'Giữ ⌘ và cuộn chuột để phóng to, thu nhỏ bản đồ',
  'CooperativeGesturesHandler.MobileHelpText': 'Dùng hai ngón tay để di chuyển bản đồ',
};
