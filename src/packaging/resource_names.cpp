// Entry names from paths: ASCII only, short, numbered when taken.
#include "packaging/resource_names.h"

#include <algorithm>
#include <set>

namespace packaging {
namespace {

// The Russian letters (А to Я, then а to я alike) in Latin capitals; Ъ and Ь vanish.
constexpr std::string_view kRussianLatin[32] = {
    "A", "B", "V", "G", "D", "E",  "ZH", "Z",  "I",  "Y",    "K", "L", "M", "N", "O",  "P",
    "R", "S", "T", "U", "F", "KH", "TS", "CH", "SH", "SHCH", "",  "Y", "",  "E", "YU", "YA"};

constexpr std::size_t kResourceBaseMax = 24;
constexpr std::size_t kResourceNameMax = kResourceBaseMax + 3;

// Drops a leading "_" (runs were made single before).
std::string WithoutLeadingUnderscore(std::string s) {
  if (!s.empty() && s.front() == '_') s.erase(0, 1);
  return s;
}

}  // namespace

// The entry name of a path: every byte of it in turn, A-Z and a-z as capitals, 0-9 as they are,
// the Russian letters (with Ё) by a fixed table (Ж: ZH, Х: KH, Ц: TS, Ч: CH, Ш: SH, Щ: SHCH,
// Ю: YU, Я: YA, Й and Ы: Y, Ъ and Ь: nothing, the others letter for letter), anything else "_";
// then runs of "_" made one and "_" at both ends dropped; past 24 characters only the last 24
// kept (a leading "_" dropped again); empty: "FILE". ASCII only: a Windows installer looks
// entries up through the system's ANSI code page, which need not be 1251.
std::string ResourceBase(std::string_view cp1251_path) {
  std::string out;
  for (const char c : cp1251_path) {
    const auto b = static_cast<unsigned char>(c);
    std::string_view piece = "_";
    char letter[1] = {};
    if ((b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9')) {
      letter[0] = c;
      piece = {letter, 1};
    } else if (b >= 'a' && b <= 'z') {
      letter[0] = static_cast<char>(b - 'a' + 'A');
      piece = {letter, 1};
    } else if (b >= 0xC0) {
      piece = kRussianLatin[(b - 0xC0) % 32];
    } else if (b == 0xA8 || b == 0xB8) {  // Ё, ё
      piece = "E";
    }
    for (const char p : piece) {
      if (p == '_' && (out.empty() || out.back() == '_')) continue;
      out += p;
    }
  }
  if (!out.empty() && out.back() == '_') out.pop_back();
  if (out.size() > kResourceBaseMax) {
    out = WithoutLeadingUnderscore(out.substr(out.size() - kResourceBaseMax));
  }
  return out.empty() ? "FILE" : out;
}

std::vector<std::string> ResourceNames(const std::vector<std::string>& cp1251_paths) {
  std::set<std::string> taken = {"RULES"};
  std::vector<std::string> names;
  for (const std::string& path : cp1251_paths) {
    const std::string base = ResourceBase(path);
    std::string name = base;
    for (int n = 2; taken.count(name) != 0; ++n) {
      std::string suffix(1, '_');
      suffix += std::to_string(n);
      // Past "_99" the base gives way, so the whole stays within the limit.
      const std::size_t keep = std::min(base.size(), kResourceNameMax - suffix.size());
      name = WithoutLeadingUnderscore(base.substr(base.size() - keep)) + suffix;
    }
    taken.insert(name);
    names.push_back(std::move(name));
  }
  return names;
}

}  // namespace packaging
