// LZW packed streams: GIF-style LZW codes (minimum code size 8: clear 256, end 257, widths 9 to
// 12 bits, least significant bit first) in GIF-style sub-blocks, without GIF's code-size byte and
// closing empty sub-block. Decoder and packer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace formats::lzw {

// A growable array of bytes, counted from 0.
using Tarab = std::vector<std::uint8_t>;

// How a stream ended. Every status but kClean means the stream is damaged (or, for kAborted, that
// the sink refused the output); the bytes produced up to that point have been handed out.
// When several apply, the one that ended decoding wins (kOverflow, kTruncated, kAborted), and
// kInvalidCode is given only for a stream that reached its end code.
enum class Status {
  kClean,        // the end code was reached (also one that the input's end cut short: missing
                 // bits read as 0, so only its top bits, which are 0, can be missing)
  kTruncated,    // the input ran out before the end code; the short code was dropped
  kInvalidCode,  // at least one code above the next free table entry was met (decoding went on,
                 // each as previous string + its first byte), or a table code came first after a
                 // clear code (it gave one byte 0)
  kOverflow,     // a chain longer than 4096 bytes (only a looping chain of a damaged stream can
                 // be); decoding stopped before that code, nothing of it was handed out
  kAborted,      // the sink returned false; decoding stopped
};

struct Result {
  Status status = Status::kClean;
  std::uint64_t bytes_out = 0;       // bytes handed to the sink
  std::uint32_t invalid_codes = 0;   // codes above the next free entry
};

// Receives decoded bytes in order, in chunks of at most kChunkSize bytes.
class Sink {
 public:
  virtual ~Sink() = default;
  // False stops decoding with Status::kAborted.
  virtual bool Write(const std::uint8_t* data, std::size_t size) = 0;
};

inline constexpr std::size_t kChunkSize = 64 * 1024;

// Called once per code above the next free entry (the installer sounds its tone there).
using InvalidCodeHook = std::function<void()>;

// Decodes one whole packed stream into the sink. Never reads outside packed, never writes past its
// tables, always terminates (work is bounded by the input's length).
//
// Output: the strings of all codes before the end code, in order. A stream that does not begin
// with a clear code is read as if it did. Sub-blocks may have any length (a length byte 0 carries
// 256 data bytes); codes run across them; bytes after the end code are not read. When the input
// ends inside a code (or right after a length byte), its missing bits read as 0: if that makes
// the end code, the stream ends cleanly; any other such code is dropped and everything before it
// is kept (a 9-bit end code's top bit is 1, so only a 10- to 12-bit one can end this way). After
// the table is full (entry 4095 filled) codes go on at 12 bits without adding entries until a
// clear code or the end code.
// Memory: a window of at most 1 MiB (less for small streams) and about 70 KiB of table, whatever
// the output's size.
// Fails: only by std::bad_alloc (the window) or by what the sink or hook throw, which pass through.
Result Decode(std::span<const std::uint8_t> packed, Sink& sink, const InvalidCodeHook& hook = {});

// Decodes one whole packed stream as Decode does: Unpacked is emptied, then receives the decoded
// bytes (its size is Result::bytes_out). Packed and Unpacked must be different arrays.
// Fails: only by std::bad_alloc, or by what the hook throws; Unpacked then holds unspecified bytes.
Result DeLZW(const Tarab& Packed, Tarab& Unpacked, const InvalidCodeHook& hook = {});

// Packs bytes into a stream of the package's framing: clear code first, a clear code exactly when
// the table is full (as code 3840 after the previous clear, right after the code that makes the
// decoder fill entry 4095, also when the data ends there: then clear and a 9-bit end code),
// sub-blocks of 255 data bytes with a shorter last one (never a length byte 0), the end code at
// the width in force with zero bits above it, nothing after the last sub-block. Empty data gives
// clear + end. DeLZW gives data back exactly, with Status::kClean.
// Fails: only by std::bad_alloc.
Tarab PackLZW(std::span<const std::uint8_t> data);

// A one-line English name of a status, for diagnostics ("truncated", "invalid code", ...).
const char* StatusName(Status status);

}  // namespace formats::lzw
