// Streaming LZW packer: a file packed as it is read, in pieces of any size, into the stream that
// PackLZW makes of the whole file, so that neither side of a large file is held in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "formats/lzw.h"

namespace formats::lzw {

// Packs the bytes given to Write, in order, as one stream: the bytes that PackLZW gives for all of
// them at once, whatever the sizes of the pieces (the same codes, clear codes, end code and
// sub-blocks). The stream goes to the sink in chunks of at most kChunkSize bytes, each a run of
// whole sub-blocks (a length byte and its data): a chunk as it fills, the rest at Finish.
// Memory: the dictionary (64 KiB) and one chunk, whatever the input's size.
// Fails: only by std::bad_alloc, or by what the sink throws, which passes through (the stream is
// then unusable until Restart).
class Packer {
 public:
  explicit Packer(Sink& out);
  ~Packer();
  Packer(const Packer&) = delete;
  Packer& operator=(const Packer&) = delete;

  // Packs data after everything written before. False when the sink refused a chunk, now or
  // before: the stream is then incomplete, and every later call is false and writes nothing.
  bool Write(std::span<const std::uint8_t> data);
  // Ends the stream: the last code, the end code and the last sub-block go to the sink. False
  // when the sink refused a chunk. Called once; Write and Finish after it are false.
  bool Finish();
  // Starts a new stream to the same sink, as a new Packer would, dropping what the old one had
  // not handed out yet. The memory is kept, so many small files cost one dictionary, not one
  // each.
  void Restart();

  std::uint64_t bytes_in() const { return bytes_in_; }  // bytes given to Write
  std::uint64_t bytes_out() const;                      // stream bytes the sink took

 private:
  struct State;  // the dictionary, the codes' bits and the chunk being filled

  std::unique_ptr<State> state_;
  std::uint64_t bytes_in_ = 0;
  bool finished_ = false;
};

}  // namespace formats::lzw
