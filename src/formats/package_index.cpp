// The package's lookup index: entries ordered by (type, name) as memcmp orders them, built once
// and searched by Find in O(log n) comparisons.
#include <algorithm>
#include <cstdint>
#include <numeric>

#include "formats/package.h"

namespace formats::package {
namespace {

// Entries by label: type first, then name, each compared as memcmp compares.
int CompareLabel(const Entry& e, std::string_view type, std::string_view name) {
  const int by_type = std::string_view(e.type).compare(type);
  return by_type != 0 ? by_type : std::string_view(e.name).compare(name);
}

}  // namespace

bool Index(const std::vector<Entry>& entries, std::vector<std::uint32_t>* by_label) {
  by_label->clear();
  if (entries.size() > UINT32_MAX) return false;
  by_label->resize(entries.size());
  std::iota(by_label->begin(), by_label->end(), std::uint32_t{0});
  std::sort(by_label->begin(), by_label->end(), [&entries](std::uint32_t a, std::uint32_t b) {
    return CompareLabel(entries[a], entries[b].type, entries[b].name) < 0;
  });
  // Equal labels sort next to each other.
  for (std::size_t i = 1; i < by_label->size(); ++i) {
    const Entry& b = entries[(*by_label)[i]];
    if (CompareLabel(entries[(*by_label)[i - 1]], b.type, b.name) == 0) return false;
  }
  return true;
}

const Entry* Find(const Package& package, std::string_view type, std::string_view name) {
  const auto& order = package.by_label;
  const auto at = std::lower_bound(order.begin(), order.end(), 0, [&](std::uint32_t position, int) {
    return CompareLabel(package.entries[position], type, name) < 0;
  });
  if (at == order.end() || CompareLabel(package.entries[*at], type, name) != 0) return nullptr;
  return &package.entries[*at];
}

}  // namespace formats::package
