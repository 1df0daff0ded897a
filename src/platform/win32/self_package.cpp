// The installer's own resources through the loader (FindResourceW on the running module), and
// the check of its own file. The loader maps only what the image needs and does not look at the
// checksum, so a flipped byte in a payload entry would otherwise go unnoticed until unpacked.
#include "platform/win32/self_package.h"

#include <span>

#include "formats/pe_image.h"
#include "platform/win32/paths.h"
#include "platform/win32/windows_support.h"

namespace platform::win32 {

SelfPackage::SelfPackage() {
  const std::wstring path = ModulePath();
  if (path.empty()) {
    read_failure_ = ErrorText(::GetLastError());
    problem_ = "cannot find the executable's own file: " + read_failure_;
    return;
  }
  ScopedFile file(::CreateFileW(LongPath(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  LARGE_INTEGER size{};
  if (!file || !::GetFileSizeEx(file.get(), &size)) {
    read_failure_ = ErrorText(::GetLastError());
    problem_ = "cannot read the executable's own file: " + read_failure_;
    return;
  }
  if (size.QuadPart == 0) {
    damaged_ = true;
    problem_ = "the executable's own file is empty";
    return;
  }
  ScopedHandle mapping(
      ::CreateFileMappingW(file.get(), nullptr, PAGE_READONLY, 0, 0, nullptr));
  ScopedView view(mapping ? ::MapViewOfFile(mapping.get(), FILE_MAP_READ, 0, 0, 0) : nullptr);
  if (!view) {
    read_failure_ = ErrorText(::GetLastError());
    problem_ = "cannot read the executable's own file: " + read_failure_;
    return;
  }
  const std::span<const std::uint8_t> bytes(static_cast<const std::uint8_t*>(view.get()),
                                            static_cast<std::size_t>(size.QuadPart));
  std::string why;
  switch (formats::pe::CheckIntegrity(bytes, &why)) {
    case formats::pe::Integrity::kValid:
    case formats::pe::Integrity::kNoChecksum:
      break;
    case formats::pe::Integrity::kDamaged:
    case formats::pe::Integrity::kNotPe:
      damaged_ = true;
      problem_ = why;
      break;
  }
}

std::optional<core::PackageEntry> SelfPackage::Find(std::string_view type,
                                                    std::string_view name) const {
  if (damaged_ || !read_failure_.empty() || name.empty() || type.empty()) return std::nullopt;
  // The module handle of the executable that started the process; the type is a string, never
  // one of the numbered types (a string beginning with '#' would be read as a number: refused).
  const HMODULE module = ::GetModuleHandleW(nullptr);
  const std::wstring wide_type = WideFromCp1251(type);
  const std::wstring wide_name = WideFromCp1251(name);
  if (wide_type.front() == L'#' || wide_name.front() == L'#') return std::nullopt;
  const HRSRC found = ::FindResourceW(module, wide_name.c_str(), wide_type.c_str());
  if (found == nullptr) return std::nullopt;
  const DWORD size = ::SizeofResource(module, found);
  const HGLOBAL loaded = ::LoadResource(module, found);
  const void* data = loaded != nullptr ? ::LockResource(loaded) : nullptr;
  if (data == nullptr && size != 0) return std::nullopt;
  static const std::uint8_t kEmpty = 0;
  return core::PackageEntry{
      std::span<const std::uint8_t>(data != nullptr ? static_cast<const std::uint8_t*>(data)
                                                    : &kEmpty,
                                    size),
      0};
}

}  // namespace platform::win32
