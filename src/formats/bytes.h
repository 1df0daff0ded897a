// Little-endian integers in byte arrays, the one place the formats spell out byte order: bounded
// loads and stores at an offset, appends, and the unchecked loads of loops that prove their own
// bounds. Internal to formats/.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

namespace formats::bytes {

// Unchecked: p points at 4 (8) readable bytes. For hot loops whose bounds hold by their own
// invariants (the LZW decoder's stage, the CRC's slices, the checksum's words).
inline std::uint32_t Unchecked32(const std::uint8_t* p) {
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap32(v);
  return v;
}
inline std::uint64_t Unchecked64(const std::uint8_t* p) {
  std::uint64_t v;
  std::memcpy(&v, p, 8);
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
  return v;
}

// True when the n bytes at at lie inside a buffer of size bytes (no overflow for any at).
constexpr bool Inside(std::uint64_t size, std::uint64_t at, std::uint64_t n) {
  return at <= size && n <= size - at;
}

// Bounded: every reader checks its offsets against its buffer before it reads a field, so a field
// outside [0, b.size()) is the caller's bug; even then no byte outside b is touched: the load
// reads 0 and the store writes nothing.
template <typename T>
T Load(std::span<const std::uint8_t> b, std::uint64_t at) {
  if (!Inside(b.size(), at, sizeof(T))) return 0;
  T v = 0;
  for (std::size_t i = sizeof(T); i-- > 0;) v = static_cast<T>((v << 8) | b[at + i]);
  return v;
}
inline std::uint16_t Load16(std::span<const std::uint8_t> b, std::uint64_t at) {
  return Load<std::uint16_t>(b, at);
}
inline std::uint32_t Load32(std::span<const std::uint8_t> b, std::uint64_t at) {
  return Load<std::uint32_t>(b, at);
}
inline std::uint64_t Load64(std::span<const std::uint8_t> b, std::uint64_t at) {
  return Load<std::uint64_t>(b, at);
}

template <typename T>
void Store(std::span<std::uint8_t> b, std::uint64_t at, T v) {
  if (!Inside(b.size(), at, sizeof(T))) return;
  for (std::size_t i = 0; i < sizeof(T); ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
inline void Store16(std::span<std::uint8_t> b, std::uint64_t at, std::uint16_t v) {
  Store(b, at, v);
}
inline void Store32(std::span<std::uint8_t> b, std::uint64_t at, std::uint32_t v) {
  Store(b, at, v);
}
inline void Store64(std::span<std::uint8_t> b, std::uint64_t at, std::uint64_t v) {
  Store(b, at, v);
}

// Appends v's bytes, lowest first.
template <typename T>
void Append(std::vector<std::uint8_t>& out, T v) {
  for (std::size_t i = 0; i < sizeof(T); ++i)
    out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
inline void Append16(std::vector<std::uint8_t>& out, std::uint16_t v) {
  Append(out, v);
}
inline void Append32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  Append(out, v);
}
inline void Append64(std::vector<std::uint8_t>& out, std::uint64_t v) {
  Append(out, v);
}

}  // namespace formats::bytes
