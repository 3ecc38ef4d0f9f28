// Terms of use and privacy statement. `TERMS_VERSION` is the revision date:
// the reference notice shows until the user acknowledges this exact value, so
// a new revision with a new date shows it again.

export const TERMS_VERSION = '2026-10-28';

/** A run of text: plain, bold or emphasised. */
export type TermsRun = string | { b: string } | { em: string };
/** A paragraph or list item, made of runs. */
export type TermsLine = readonly TermsRun[];

export interface TermsSection {
  heading: string;
  /** One paragraph, or a list. */
  kind: 'paragraph' | 'list';
  lines: readonly TermsLine[];
}

/** The software libraries compiled into the application, each with its licence. */
export const LIBRARIES: ReadonlyArray<readonly [name: string, licence: string]> = [
  ['MapLibre GL JS', 'BSD-3'],
  ['PMTiles', 'BSD-3'],
  ['SQLite', 'public domain'],
  ['Preact', 'MIT'],
  ['Preact Signals', 'MIT'],
  ['Protomaps Basemaps', 'BSD-3'],
  ['fflate', 'MIT'],
  ['Proj4js', 'MIT'],
  ['Emscripten', 'MIT'],
  ['Be Vietnam Pro', 'OFL-1.1'],
];

export function librariesLine(): string {
  return 'Thư viện: ' + LIBRARIES.map(([name, licence]) => `${name} (${licence})`).join(', ') + '.';
}

/** dd/mm/yyyy of a YYYY-MM-DD date. */
function shownDate(iso: string): string {
  const [y, m, d] = iso.split('-');
  return `${d}/${m}/${y}`;
}

export const TERMS_TITLE = 'Điều khoản sử dụng & quyền riêng tư';
export const TERMS_DATE_LINE = `Cập nhật ngày ${shownDate(TERMS_VERSION)}.`;

export const TERMS_SECTIONS: readonly TermsSection[] = [
  {
    heading: '1. Phạm vi',
    kind: 'paragraph',
    lines: [
      [
        '“Ordavia” là công cụ xem bản đồ, tra cứu địa chỉ và tổng hợp ',
        { em: 'thông tin tham khảo' },
        ' về các văn bản, lớp quy hoạch của Thành phố Hà Nội. Ứng dụng là sản phẩm cá nhân, miễn phí, không có quảng cáo, không bán hàng.',
      ],
    ],
  },
  {
    heading: '2. Không phải nguồn chính thức — miễn trừ trách nhiệm',
    kind: 'list',
    lines: [
      [
        'Ứng dụng ',
        { b: 'không phải' },
        ' sản phẩm của UBND Thành phố Hà Nội, Sở Quy hoạch – Kiến trúc hay bất kỳ cơ quan nhà nước nào; không liên kết, không được tài trợ hay chứng nhận bởi các cơ quan này.',
      ],
      [
        'Thông tin không thay thế văn bản pháp lý, chứng chỉ quy hoạch, thông tin quy hoạch do cơ quan có thẩm quyền cung cấp, và không phải tư vấn pháp lý, đầu tư hay giao dịch bất động sản.',
      ],
      [
        'Ứng dụng không tự vẽ ranh giới quy hoạch. Lớp nào chưa có dữ liệu hình học chính thức được ghi rõ “Chưa có dữ liệu”. Số hiệu văn bản được ghi kèm mức xác minh; nhiều mục chỉ theo báo chí và cần đối chiếu bản gốc.',
      ],
      ['Ranh giới hành chính, đường phố, số nhà lấy từ OpenStreetMap — dữ liệu cộng đồng, có thể thiếu hoặc sai.'],
      [
        'Người dùng tự chịu trách nhiệm về quyết định của mình khi sử dụng thông tin trong ứng dụng, và về dữ liệu tự nhập (quyền sử dụng, độ chính xác, trạng thái pháp lý đã khai báo). Tác giả không chịu trách nhiệm về thiệt hại phát sinh từ việc dựa vào thông tin tham khảo này.',
      ],
    ],
  },
  {
    heading: '3. Độ tuổi',
    kind: 'paragraph',
    lines: [
      [
        'Ứng dụng không thu thập dữ liệu cá nhân nên không yêu cầu đăng ký. Người dưới 16 tuổi nên sử dụng cùng cha mẹ hoặc người giám hộ khi dùng thông tin cho mục đích giao dịch.',
      ],
    ],
  },
  {
    heading: '4. Dữ liệu và quyền riêng tư',
    kind: 'list',
    lines: [
      [
        { b: 'Không có tài khoản, không có máy chủ riêng thu thập dữ liệu.' },
        ' Cài đặt, lớp tự nhập và gói ngoại tuyến chỉ lưu trong bộ nhớ trình duyệt/thiết bị của bạn; bạn có thể xóa bất kỳ lúc nào trong mục Dữ liệu, Ngoại tuyến hoặc bằng cách xóa dữ liệu trang web.',
      ],
      [
        { b: 'Vị trí:' },
        ' chỉ đọc khi bạn bấm nút định vị, dùng để đưa bản đồ tới vị trí đó, không lưu, không gửi đi.',
      ],
      [
        { b: 'Dịch vụ bên thứ ba:' },
        ' khi trực tuyến, trình duyệt tải bản đồ nền từ OpenFreeMap hoặc OpenStreetMap; khi bạn bấm “Tìm thêm trực tuyến”, nội dung tìm kiếm được gửi tới Nominatim (OpenStreetMap Foundation). Các dịch vụ này nhận địa chỉ IP theo chính sách riêng của họ.',
      ],
      [
        'Ứng dụng không dùng cookie quảng cáo, không dùng công cụ theo dõi, không chia sẻ dữ liệu cho bên thứ ba. Cách làm này phù hợp nguyên tắc tối thiểu hóa của Luật Bảo vệ dữ liệu cá nhân số 91/2025/QH15.',
      ],
    ],
  },
  {
    heading: '5. Bản quyền và nhãn hiệu',
    kind: 'list',
    lines: [
      ['Tên, biểu trưng và hình minh họa của ứng dụng do tác giả tự thiết kế. Tên cơ quan, văn bản được nêu chỉ để mô tả nguồn.'],
      [
        'Dữ liệu bản đồ © OpenStreetMap contributors và © OpenMapTiles (ô vector OSM 2021 bổ sung bản đồ nền), giấy phép ODbL 1.0; gói nền từ Protomaps; bản đồ trực tuyến OpenFreeMap / OpenMapTiles. Các gói dữ liệu dẫn xuất trong ứng dụng (gói tìm kiếm, lớp hiện trạng, bản đồ nền) cũng được cung cấp theo ODbL 1.0.',
      ],
      ['Font Noto Sans (SIL Open Font License); biểu tượng bản đồ từ bộ tangrams/icons (MIT).'],
      [librariesLine()],
      ['Văn bản pháp luật không thuộc đối tượng bảo hộ quyền tác giả; ứng dụng chỉ tóm tắt trích yếu và dẫn nguồn.'],
    ],
  },
  {
    heading: '6. Điều kiện sử dụng',
    kind: 'list',
    lines: [
      ['Không dùng ứng dụng để mạo danh cơ quan nhà nước, cung cấp “thông tin quy hoạch” như văn bản chính thức hay lừa đảo giao dịch đất đai.'],
      ['Không tải tự động hàng loạt từ các dịch vụ bản đồ, tìm kiếm thông qua ứng dụng.'],
      ['Khi chia sẻ ảnh chụp bản đồ, giữ nguyên ghi công nguồn dữ liệu.'],
    ],
  },
];
