// LZW decoding of a whole stream into one array (the machine is in lzw_decoder.h).
#include <memory>

#include "formats/lzw.h"
#include "formats/lzw_decoder.h"

namespace formats::lzw {

Result DeLZW(const Tarab& Packed, Tarab& Unpacked, const InvalidCodeHook& hook) {
  Unpacked.clear();
  auto decoder = std::make_unique<detail::Decoder<false>>(Packed, hook, nullptr, &Unpacked);
  return decoder->Run();
}

}  // namespace formats::lzw
