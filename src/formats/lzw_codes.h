// The LZW code space that the decoder and the packer share: the special codes, the table's size,
// and the one rule for when a code adds a table entry and when codes widen. Internal to formats/.
#pragma once

#include <algorithm>
#include <bit>

namespace formats::lzw::codes {

// Codes 0 to 255 stand for their byte.
inline constexpr unsigned kClear = 256;      // empties the table; the next code is a literal's
inline constexpr unsigned kEnd = 257;        // ends the stream
inline constexpr unsigned kFirstFree = 258;  // the first entry a code adds after a clear
inline constexpr unsigned kMinWidth = 9;
inline constexpr unsigned kMaxWidth = 12;
inline constexpr unsigned kTableSize = 1u << kMaxWidth;  // every code a 12-bit width can name

// The rule, as the decoder applies it code by code and the packer tracks it for the decoder:
// - next_free is the entry the next added string goes to, kFirstFree to kTableSize (full);
// - every code but the clear code, the end code and the first code after a clear adds the entry
//   next_free (the previous code's string plus this one's first byte), while the table is not
//   full; after the table is full codes add nothing until a clear code;
// - every code is WidthFor(next_free) bits wide, next_free as it stands before the code: the
//   width grows by one bit as next_free reaches 512, 1024 and 2048, so that a code can name
//   every entry filled and the one about to be filled (the special case), and stays 12 bits
//   once the table is full.
constexpr unsigned WidthFor(unsigned next_free) {
  static_assert(kMinWidth == 9 && kMaxWidth == 12, "one comparison per width below the widest");
  return next_free < (1u << 9) ? 9 : next_free < (1u << 10) ? 10 : next_free < (1u << 11) ? 11 : 12;
}

// next_free after a code that adds an entry.
constexpr unsigned NextFree(unsigned next_free) {
  return next_free < kTableSize ? next_free + 1 : kTableSize;
}

// The same rule for a loop that keeps mask == (1 << width) - 1 beside next_free and width (the
// decoder's fast path, where one compare per code must do): counts the entry a code adds.
// next_free passes mask exactly when it reaches a power of two; then the width grows, or, at
// kMaxWidth, the table is full and next_free stays kTableSize (where the decoder's presets go to
// a spare entry). The static_assert below checks it against NextFree and WidthFor.
constexpr void CountEntry(unsigned& next_free, unsigned& width, unsigned& mask) {
  if (++next_free > mask) {
    if (width < kMaxWidth) {
      ++width;
      mask = mask * 2 + 1;
    } else {
      next_free = kTableSize;
    }
  }
}

static_assert(kFirstFree == kEnd + 1 && kEnd == kClear + 1 && kClear == 256);
static_assert(WidthFor(kFirstFree) == kMinWidth && WidthFor(511) == 9 && WidthFor(512) == 10 &&
                  WidthFor(1023) == 10 && WidthFor(1024) == 11 && WidthFor(2047) == 11 &&
                  WidthFor(2048) == 12 && WidthFor(kTableSize - 1) == 12 &&
                  WidthFor(kTableSize) == kMaxWidth,
              "codes widen as the next free entry reaches a power of two, 12 bits at most");
static_assert(NextFree(kTableSize - 1) == kTableSize && NextFree(kTableSize) == kTableSize);
static_assert(
    [] {
      unsigned next_free = kFirstFree, width = WidthFor(kFirstFree), mask = (1u << width) - 1;
      for (unsigned i = 0; i < 2 * kTableSize; ++i) {
        const unsigned expected = NextFree(next_free);
        CountEntry(next_free, width, mask);
        if (next_free != expected || width != WidthFor(next_free) || mask != (1u << width) - 1)
          return false;
      }
      return true;
    }(),
    "CountEntry agrees with NextFree and WidthFor from the first entry to past a full table");

}  // namespace formats::lzw::codes
