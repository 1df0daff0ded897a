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
enum class Status {
  kClean,        // the end code was reached
  kTruncated,    // the input ran out before the end code; the short code was dropped
  kInvalidCode,  // at least one code above the next free table entry was met (decoding went on)
  kOverflow,     // a chain would overflow the string buffer or loop; decoding stopped there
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
// tables, always terminates.
Result Decode(std::span<const std::uint8_t> packed, Sink& sink, const InvalidCodeHook& hook = {});

// Decodes one whole packed stream: Unpacked is emptied, then receives the decoded bytes.
Result DeLZW(const Tarab& Packed, Tarab& Unpacked, const InvalidCodeHook& hook = {});

// Packs bytes into a stream of the package's framing: clear code first, a clear code exactly when
// the table is full, sub-blocks of 255 data bytes with a shorter last one (never a length byte 0),
// the end code at the width in force with zero bits above it, nothing after the last sub-block.
Tarab PackLZW(std::span<const std::uint8_t> data);

// A one-line English name of a status, for diagnostics ("truncated", "invalid code", ...).
const char* StatusName(Status status);

}  // namespace formats::lzw
