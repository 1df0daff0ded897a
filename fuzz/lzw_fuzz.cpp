// Fuzzes the LZW decoder: any input must decode without a fault and terminate, both decoder
// forms must give the literal reference decoder's bytes and status, and packing the input must
// unpack to it again.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "formats/lzw.h"
#include "formats/lzw_reference.h"

namespace {

namespace lzw = formats::lzw;

class Collect : public lzw::Sink {
 public:
  bool Write(const std::uint8_t* data, std::size_t size) override {
    if (size == 0 || size > lzw::kChunkSize) std::abort();
    bytes.insert(bytes.end(), data, data + size);
    return true;
  }
  std::vector<std::uint8_t> bytes;
};

lzw::Status Expected(const lzw::testing::ReferenceResult& ref) {
  if (ref.overflow) return lzw::Status::kOverflow;
  if (ref.truncated) return lzw::Status::kTruncated;
  if (ref.tones > 0 || ref.bad_first_code) return lzw::Status::kInvalidCode;
  return lzw::Status::kClean;
}

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const lzw::Tarab input(data, data + size);

  std::uint32_t hooks = 0;
  lzw::Tarab out;
  const lzw::Result whole = lzw::DeLZW(input, out, [&hooks] { ++hooks; });
  Collect sink;
  const lzw::Result streamed = lzw::Decode(input, sink);
  const lzw::testing::ReferenceResult ref = lzw::testing::ReferenceDecode(input);

  Check(out == ref.bytes);
  Check(sink.bytes == ref.bytes);
  Check(whole.status == Expected(ref) && streamed.status == whole.status);
  Check(whole.invalid_codes == ref.tones && hooks == ref.tones);
  Check(whole.bytes_out == out.size() && streamed.bytes_out == out.size());

  // The input as data: packed and unpacked again, exactly and cleanly.
  const lzw::Tarab packed = lzw::PackLZW(input);
  lzw::Tarab again;
  Check(lzw::DeLZW(packed, again).status == lzw::Status::kClean);
  Check(again == input);
  return 0;
}
