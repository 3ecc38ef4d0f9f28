// The core's system interfaces on Windows: the system's preferred random generator
// (BCryptGenRandom) and files through the wide-character API, converting the core's
// UTF-8 at this edge.
#include <windows.h>
#include <bcrypt.h>

#include <climits>

#include "platform.hpp"

namespace ordavia {
namespace {

std::wstring widen(std::string_view text) {
  // The conversion call reports a length of zero as an error, so empty text is answered here.
  if (text.empty()) return {};
  // The first call only measures, the second converts. With an explicit length no terminator is
  // counted: the two UTF-8 bytes of "é" give a size of 1.
  const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size);
  return out;
}

std::string narrow(std::wstring_view text) {
  if (text.empty()) return {};
  // The last two arguments have to be null for CP_UTF8. Here "é" goes from one wide character to
  // two bytes.
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr, nullptr);
  return out;
}

// The system's own words for error `code`, without the trailing line break.
std::string systemMessage(DWORD code) {
  wchar_t* buffer = nullptr;
  // With ALLOCATE_BUFFER the system stores a pointer to its own buffer, hence the cast and the
  // LocalFree. IGNORE_INSERTS leaves placeholders such as %1 alone, as no arguments are supplied.
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
      reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  // A code without a system text, say 12345, becomes "error 12345".
  std::wstring text = length && buffer ? std::wstring(buffer, length) : L"error " + std::to_wstring(code);
  if (buffer) LocalFree(buffer);
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ')) text.pop_back();
  return narrow(text);
}

class SystemRandom final : public RandomSource {
 public:
  bool fill(std::span<std::uint8_t> out) override {
    std::size_t done = 0;
    while (done < out.size()) {
      // The call takes a 32-bit count, so larger spans are filled in pieces: 5368709120 bytes take
      // one of 4294967295 and one of 1073741825. An empty span succeeds without a call.
      const ULONG chunk = static_cast<ULONG>(std::min<std::size_t>(out.size() - done, ULONG_MAX));
      if (!BCRYPT_SUCCESS(BCryptGenRandom(nullptr, out.data() + done, chunk, BCRYPT_USE_SYSTEM_PREFERRED_RNG)))
        return false;
      done += chunk;
    }
    return true;
  }
};

class WindowsFiles final : public FileSystem {
 public:
  std::string join(std::string_view directory, std::string_view name) const override {
    std::string path(directory);
    // "C:\a" gets a separator added, while "C:\a\" and "C:/a/" are used as they are.
    if (path.empty() || (path.back() != '\\' && path.back() != '/')) path += '\\';
    return path.append(name);
  }

  Created createNew(const std::string& path, std::string& error) override {
    // CREATE_NEW tests and creates in one step, so two callers cannot both get Yes for one path.
    // The new file is left empty and closed.
    const HANDLE file = CreateFileW(widen(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      CloseHandle(file);
      return Created::Yes;
    }
    const DWORD code = GetLastError();
    if (code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS) return Created::AlreadyExists;
    // `error` is written only for Failed; the other results leave it untouched.
    error = systemMessage(code);
    return Created::Failed;
  }

  FileFacts facts(const std::string& path) const override {
    FileFacts out;
    std::string_view name(path);
    while (!name.empty() && (name.back() == '\\' || name.back() == '/')) name.remove_suffix(1);
    // "C:\a\b.txt" gives "b.txt", and the colon makes "C:b.txt" give the same.
    if (const auto cut = name.find_last_of("\\/:"); cut != std::string_view::npos) name.remove_prefix(cut + 1);
    out.name = std::string(name);
    // The size is set only for a path that can be looked up and is neither directory nor device.
    // Its halves are joined, so high 1 and low 5 make 4294967301.
    WIN32_FILE_ATTRIBUTE_DATA info;
    if (GetFileAttributesExW(widen(path).c_str(), GetFileExInfoStandard, &info) &&
        !(info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)))
      out.regularFileSize = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    return out;
  }
};

}  // namespace

RandomSource& systemRandom() {
  // Built on the first call and shared by all callers, who must not delete it.
  static SystemRandom random;
  return random;
}

FileSystem& systemFiles() {
  static WindowsFiles files;
  return files;
}

}  // namespace ordavia
