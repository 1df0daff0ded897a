// The icon and version options of build, checked and put into a Windows stub's resource tree.
#include "windows_look.h"

#include <algorithm>
#include <stdexcept>

#include "core/cp1251.h"
#include "formats/pe_appearance.h"
#include "formats/version_info.h"
#include "platform/tool_files.h"

namespace mkinstall {
namespace {

namespace pe = formats::pe;
namespace version = formats::version;

constexpr std::string_view kIcon = "--icon";
constexpr std::string_view kProductVersion = "--product-version";

// Option -> version resource string it sets.
struct TextField {
  std::string_view option;
  std::u16string_view key;
};
constexpr TextField kTextFields[] = {
    {"--product-name", u"ProductName"},
    {"--company", u"CompanyName"},
    {"--description", u"FileDescription"},
    {"--copyright", u"LegalCopyright"},
};

// The version resource's strings are UTF-16 whatever a table's key says; its key and the
// translation (which readers, Explorer's Details tab among them, use to pick the table) say
// Russian (1049, the installer's language) and code page 1200, Unicode, because that is what the
// strings are: a product name in any script shows as given, none is held to CP1251.
constexpr std::uint16_t kLanguage = 1049;
constexpr std::uint16_t kUnicode = 1200;

// Host text (UTF-8) as UTF-16, every character kept: FromUtf8 escapes what CP1251 lacks, and
// ToUtf16 turns the escapes back into those characters.
std::u16string Wide(const std::string& utf8) {
  return core::ToUtf16(core::FromUtf8(utf8));
}

std::string BaseName(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

bool WindowsLook::IsOption(std::string_view arg) {
  if (arg == kIcon || arg == kProductVersion) return true;
  return std::any_of(std::begin(kTextFields), std::end(kTextFields),
                     [arg](const TextField& f) { return f.option == arg; });
}

void WindowsLook::Set(std::string_view option, std::string value) {
  std::erase_if(values_, [option](const auto& v) { return v.first == option; });
  values_.emplace_back(std::string(option), std::move(value));
}

std::string WindowsLook::FirstOption() const {
  return values_.empty() ? "" : values_.front().first;
}

const std::string* WindowsLook::Value(std::string_view option) const {
  for (const auto& [o, v] : values_) {
    if (o == option) return &v;
  }
  return nullptr;
}

void WindowsLook::Load() {
  if (const std::string* text = Value(kProductVersion)) {
    std::array<std::uint16_t, 4> v{};
    if (!version::ParseVersion(*text, &v)) {
      throw std::runtime_error(std::string(kProductVersion) + " " + *text +
                               ": not a version A.B.C.D of four numbers 0..65535");
    }
    version_ = v;
  }
  if (const std::string* path = Value(kIcon)) {
    std::string why;
    std::optional<std::vector<std::uint8_t>> bytes = platform::ReadWholeFile(*path, &why);
    if (!bytes) throw std::runtime_error("cannot read the icon file " + *path + ": " + why);
    icon_file_ = std::move(*bytes);
    if (!formats::ico::ReadIcon(icon_file_, &images_, &why)) {
      throw std::runtime_error("the icon file " + *path + " is no usable .ico file: " + why);
    }
  }
}

void WindowsLook::Apply(std::vector<pe::Resource>* tree, const std::string& out_name) {
  if (Value(kIcon) != nullptr) {
    std::string why;
    if (!pe::ReplaceIconGroup(tree, pe::ResourceId::Name(pe::kMainIcon), images_, &group_, &why)) {
      throw std::runtime_error("the icon file " + *Value(kIcon) + ": " + why);
    }
  }
  const bool version_given =
      version_ || std::any_of(std::begin(kTextFields), std::end(kTextFields),
                              [this](const TextField& f) { return Value(f.option) != nullptr; });
  if (!version_given) return;
  // Fields not given keep the stub's values (a stub without a version resource: none).
  version::VersionInfo info;
  if (const pe::Resource* old = pe::FindVersion(*tree)) {
    std::string ignored;
    if (!version::Decode(old->data, &info, &ignored)) info = version::VersionInfo{};
  }
  info.language = kLanguage;
  info.codepage = kUnicode;
  if (version_) {
    info.file_version = info.product_version = *version_;
    info.Set(u"FileVersion", version::VersionText(*version_));
    info.Set(u"ProductVersion", version::VersionText(*version_));
  }
  for (const TextField& f : kTextFields) {
    if (const std::string* text = Value(f.option)) info.Set(f.key, Wide(*text));
  }
  // The stub's description ("Setup program") says nothing of the product: its name does better.
  if (Value("--description") == nullptr && Value("--product-name") != nullptr) {
    info.Set(u"FileDescription", Wide(*Value("--product-name")));
  }
  // The names of this file, not of the stub's.
  const std::string file = BaseName(out_name);
  std::string internal = file;
  if (internal.size() > 4 && core::LowerCase(internal.substr(internal.size() - 4)) == ".exe") {
    internal.resize(internal.size() - 4);
  }
  info.Set(u"OriginalFilename", Wide(file));
  info.Set(u"InternalName", Wide(internal));
  try {
    version_info_ = version::Encode(info);
  } catch (const std::length_error&) {
    throw std::runtime_error(
        "the version fields are too long (a version resource stays below "
        "64 KB)");
  }
  pe::ReplaceVersion(tree, version_info_);
}

}  // namespace mkinstall
