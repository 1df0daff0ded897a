// LZW decoding into a sink, a window at a time (the machine is in lzw_decoder.h).
#include "formats/lzw.h"

#include <memory>

#include "formats/lzw_decoder.h"

namespace formats::lzw {

Result Decode(std::span<const std::uint8_t> packed, Sink& sink, const InvalidCodeHook& hook) {
  auto decoder = std::make_unique<detail::Decoder<true>>(packed, hook, &sink, nullptr);
  return decoder->Run();
}

const char* StatusName(Status status) {
  switch (status) {
    case Status::kClean:
      return "clean";
    case Status::kTruncated:
      return "truncated";
    case Status::kInvalidCode:
      return "invalid code";
    case Status::kOverflow:
      return "overflow";
    case Status::kAborted:
      return "aborted";
  }
  return "unknown";
}

}  // namespace formats::lzw
