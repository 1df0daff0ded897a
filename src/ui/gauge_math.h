// The arithmetic of the progress gauge: progress held within its range, the percentage text and
// the width of the bar. Pure, shared by every toolkit.
#pragma once

#include <cstdint>

namespace ui {

// progress held at the nearer end of [min, max] (max below min counts as min).
constexpr int ClampProgress(int progress, int min, int max) {
  if (max < min) max = min;
  return progress < min ? min : progress > max ? max : progress;
}

// The whole percentage done: 0 when max equals min, else (progress - min) * 100 / (max - min)
// truncated. Computed in 64 bits so that large ranges cannot overflow. progress must already be
// held within the range.
constexpr int GaugePercent(int progress, int min, int max) {
  if (max <= min) return 0;
  return static_cast<int>((std::int64_t{progress} - min) * 100 / (std::int64_t{max} - min));
}

// The bar's width in pixels inside a border of inner width `inner`: in proportion to the
// progress within the range, truncated; 0 when max equals min.
constexpr int GaugeBarWidth(int inner, int progress, int min, int max) {
  if (max <= min || inner <= 0) return 0;
  return static_cast<int>(std::int64_t{inner} * (std::int64_t{progress} - min) /
                          (std::int64_t{max} - min));
}

}  // namespace ui
