// How a Windows installer presents itself in Explorer, from build's options: the icon (--icon) and
// the version resource's fields (--product-name, --product-version, --company, --description,
// --copyright). Without any of them the stub's resources stay as they are.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/ico.h"
#include "formats/pe_resources.h"

namespace mkinstall {

class WindowsLook {
 public:
  // Whether arg is one of the options, each of which takes a value.
  static bool IsOption(std::string_view arg);
  // Keeps an option's value (host text, UTF-8), the last one given winning.
  void Set(std::string_view option, std::string value);
  bool Empty() const { return values_.empty(); }
  // The first option given, for a message that it does not apply.
  std::string FirstOption() const;

  // Reads the icon file and checks the version, before any payload is read. Throws
  // std::runtime_error naming the file or the option and the reason.
  void Load();

  // Puts the icon and the version into tree (a Windows stub's), the version's fields not given
  // taken from the stub's version resource. out_name: the installer's file name, for the fields
  // that name the file. The tree's new leaves point into this object, which must outlive its use.
  // Throws std::runtime_error when the stub's icons leave no room for the new ones.
  void Apply(std::vector<formats::pe::Resource>* tree, const std::string& out_name);

 private:
  const std::string* Value(std::string_view option) const;

  std::vector<std::pair<std::string, std::string>> values_;  // option, value
  std::vector<std::uint8_t> icon_file_;
  std::vector<formats::ico::Image> images_;  // views into icon_file_
  std::optional<std::array<std::uint16_t, 4>> version_;
  std::vector<std::uint8_t> group_;         // the new icon group's bytes
  std::vector<std::uint8_t> version_info_;  // the new version resource's bytes
};

}  // namespace mkinstall
