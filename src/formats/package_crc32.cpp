// CRC-32 (IEEE 802.3, reflected, as zlib's): carry-less multiplication folding where the processor
// has it, slicing-by-16 tables elsewhere and for the tails. A file of its own, so that a program
// that needs only the CRC (the Windows installer) links nothing else of the package format.
#include "formats/package.h"

#if defined(__x86_64__)
#include <cpuid.h>
#include <immintrin.h>
#endif

#include <array>
#include <cstdint>

#include "formats/bytes.h"

namespace formats::package {
namespace {

// Slicing-by-16 tables: kCrc[k][b] is the CRC of byte b followed by k zero bytes. About 4 GB/s on
// one core (ten times the one-table loop); the tails and hosts without carry-less multiplication
// use them, the bulk of a package goes through the folding below.
constexpr std::size_t kSlice = 16;  // bytes per step of the table loop, one table each
using CrcTables = std::array<std::array<std::uint32_t, 256>, kSlice>;

// Made at the first use, on the heap: a table in the program's data, even one filled at start-up,
// is 16 KB that the Windows stub would carry in its file (its compiler folds what it can compute
// into initialised data, and puts even zeroed data there). Reachable to the end, never freed.
const CrcTables& MadeTables() {
  static const CrcTables* const tables = [] {
    auto* t = new CrcTables;
    for (std::uint32_t b = 0; b < 256; ++b) {
      std::uint32_t c = b;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      (*t)[0][b] = c;
    }
    for (std::uint32_t b = 0; b < 256; ++b) {
      for (std::size_t k = 1; k < kSlice; ++k) {
        (*t)[k][b] = ((*t)[k - 1][b] >> 8) ^ (*t)[0][(*t)[k - 1][b] & 0xFF];
      }
    }
    return t;
  }();
  return *tables;
}

// Slicing-by-16 over the register value c (pre- and post-inversion are the caller's).
std::uint32_t CrcTable(const std::uint8_t* p, std::size_t n, std::uint32_t c) {
  const CrcTables& kCrc = MadeTables();
  static_assert(kSlice == 16, "the step below names each of its 16 tables");
  while (n >= kSlice) {
    const std::uint32_t lo = c ^ bytes::Unchecked32(p);
    c = kCrc[15][lo & 0xFF] ^ kCrc[14][(lo >> 8) & 0xFF] ^ kCrc[13][(lo >> 16) & 0xFF] ^
        kCrc[12][lo >> 24] ^ kCrc[11][p[4]] ^ kCrc[10][p[5]] ^ kCrc[9][p[6]] ^ kCrc[8][p[7]] ^
        kCrc[7][p[8]] ^ kCrc[6][p[9]] ^ kCrc[5][p[10]] ^ kCrc[4][p[11]] ^ kCrc[3][p[12]] ^
        kCrc[2][p[13]] ^ kCrc[1][p[14]] ^ kCrc[0][p[15]];
    p += kSlice;
    n -= kSlice;
  }
  while (n-- > 0) c = kCrc[0][(c ^ *p++) & 0xFF] ^ (c >> 8);
  return c;
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define INSTALL_CRC_FOLD 1

#define INSTALL_CRC_TARGET __attribute__((target("pclmul,sse4.1")))

INSTALL_CRC_TARGET inline __m128i Load128(const std::uint8_t* at) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}

// x * x^k for a 128-bit lane: its low half times k's low half, its high half times k's high half.
INSTALL_CRC_TARGET inline __m128i Fold(__m128i x, __m128i k) {
  return _mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11));
}

// Carry-less multiplication folding (the reflected CRC-32 polynomial): four 128-bit lanes are
// folded 64 bytes at a time, then into one lane, then reduced to 32 bits (Barrett). The constants
// are x^k mod P(x), bit-reflected: R1/R2 fold by 512 bits, R3/R4 by 128, R5 by 64 bits to 32, and
// P' with mu for the reduction. n is a multiple of 16 and at least 64; c the register value.
INSTALL_CRC_TARGET std::uint32_t CrcFold(const std::uint8_t* p, std::size_t n, std::uint32_t c) {
  const __m128i r2r1 = _mm_set_epi64x(0x1c6e41596, 0x154442bd4);
  const __m128i r4r3 = _mm_set_epi64x(0x0ccaa009e, 0x1751997d0);
  const __m128i r5 = _mm_set_epi64x(0, 0x163cd6124);
  const __m128i poly_mu = _mm_set_epi64x(0x1f7011641, 0x1db710641);
  const __m128i mask32 = _mm_set_epi32(0, 0, 0, -1);
  __m128i x1 = _mm_xor_si128(Load128(p), _mm_cvtsi32_si128(static_cast<int>(c)));
  __m128i x2 = Load128(p + 16), x3 = Load128(p + 32), x4 = Load128(p + 48);
  p += 64;
  n -= 64;
  while (n >= 64) {
    x1 = _mm_xor_si128(Fold(x1, r2r1), Load128(p));
    x2 = _mm_xor_si128(Fold(x2, r2r1), Load128(p + 16));
    x3 = _mm_xor_si128(Fold(x3, r2r1), Load128(p + 32));
    x4 = _mm_xor_si128(Fold(x4, r2r1), Load128(p + 48));
    p += 64;
    n -= 64;
  }
  x1 = _mm_xor_si128(Fold(x1, r4r3), x2);
  x1 = _mm_xor_si128(Fold(x1, r4r3), x3);
  x1 = _mm_xor_si128(Fold(x1, r4r3), x4);
  while (n >= 16) {
    x1 = _mm_xor_si128(Fold(x1, r4r3), Load128(p));
    p += 16;
    n -= 16;
  }
  // 128 -> 64 bits (appending 32 zero bits), 64 -> 32, then the Barrett reduction.
  x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), _mm_clmulepi64_si128(r4r3, x1, 0x01));
  x1 = _mm_xor_si128(_mm_srli_si128(x1, 4),
                     _mm_clmulepi64_si128(_mm_and_si128(x1, mask32), r5, 0x00));
  __m128i t = _mm_clmulepi64_si128(_mm_and_si128(x1, mask32), poly_mu, 0x10);
  t = _mm_clmulepi64_si128(_mm_and_si128(t, mask32), poly_mu, 0x00);
  return static_cast<std::uint32_t>(_mm_extract_epi32(_mm_xor_si128(x1, t), 1));
}

// CPUID leaf 1: ECX bit 1 is PCLMULQDQ, bit 19 SSE4.1. Asked directly: the runtime's processor
// feature table (__builtin_cpu_supports) would add some 6 KB of start-up code to the stub.
bool HaveFold() {
  static const bool have = [] {
    unsigned eax, ebx, ecx, edx;
    return __get_cpuid(1, &eax, &ebx, &ecx, &edx) != 0 && (ecx & (1u << 1)) != 0 &&
           (ecx & (1u << 19)) != 0;
  }();
  return have;
}
#endif

}  // namespace

std::uint32_t Crc32(std::span<const std::uint8_t> data, std::uint32_t crc) {
  std::uint32_t c = ~crc;
  const std::uint8_t* p = data.data();
  std::size_t n = data.size();
#ifdef INSTALL_CRC_FOLD
  if (n >= 64 && HaveFold()) {
    const std::size_t folded = n & ~std::size_t{15};
    c = CrcFold(p, folded, c);
    p += folded;
    n -= folded;
  }
#endif
  return ~CrcTable(p, n, c);
}

}  // namespace formats::package
