// The installer's own package, read from its file rather than through the loader: the loader maps
// only what the image needs, hands out an entry's pointer and size as the tree says without
// checking them against the file, and does not look at the checksum, so a damaged or forged tree
// would otherwise be used as it stands.
#include "platform/win32/self_package.h"

#include <span>

#include "core/cp1251.h"
#include "core/form_main.h"
#include "platform/win32/paths.h"

namespace platform::win32 {

using host::win32::ErrorText;
using host::win32::ModulePath;
using host::win32::ScopedFile;

namespace pe = formats::pe;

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
  mapping_.Reset(::CreateFileMappingW(file.get(), nullptr, PAGE_READONLY, 0, 0, nullptr));
  if (mapping_) view_.Reset(::MapViewOfFile(mapping_.get(), FILE_MAP_READ, 0, 0, 0));
  if (!view_) {
    read_failure_ = ErrorText(::GetLastError());
    problem_ = "cannot read the executable's own file: " + read_failure_;
    return;
  }
  const std::span<const std::uint8_t> bytes(static_cast<const std::uint8_t*>(view_.get()),
                                            static_cast<std::size_t>(size.QuadPart));
  pe::Package package = pe::ReadPackage(bytes);
  switch (pe::JudgeOwnFile(package, &problem_)) {
    case pe::OwnFile::kPackage:
      entries_ = std::move(package.entries);
      break;
    case pe::OwnFile::kBareStub:
      break;
    case pe::OwnFile::kDamaged:
      damaged_ = true;
      break;
  }
}

std::optional<core::PackageEntry> SelfPackage::Find(std::string_view type,
                                                    std::string_view name) const {
  if (damaged_ || name.empty() || type != core::kPackageType) return std::nullopt;
  const pe::PackageEntry* e = pe::FindEntry(entries_, core::ToUtf16(core::UpperCase(name)));
  if (e == nullptr) return std::nullopt;
  core::PackageEntry entry;
  entry.bytes = e->data;
  if (e->lzw) entry.unpacked_size = e->unpacked;
  return entry;
}

}  // namespace platform::win32
