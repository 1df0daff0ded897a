// Where mkinstall build writes and reads: the installer under a temporary name until it is whole,
// each payload file read in pieces, and packed bytes handed on as the packer makes them.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "build_entries.h"
#include "build_progress.h"
#include "file_bytes.h"
#include "formats/lzw.h"
#include "platform/tool_files.h"

namespace mkinstall {

// The installer being written, under a temporary name beside its destination until Commit puts it
// in place; dropped uncommitted (when an error passes), it leaves the destination as it was.
class Output {
 public:
  explicit Output(const std::string& path) : path_(path) {
    std::string why;
    file_ = platform::AtomicOutput::Create(path, &why);
    if (!file_) throw std::runtime_error("cannot create a file beside " + path + ": " + why);
  }
  // Small writes are gathered into pieces of kBuffer bytes: a package of many small files would
  // otherwise cost a system call per entry.
  bool Write(std::span<const std::uint8_t> bytes) {
    if (!why_.empty()) return false;
    if (buffer_.size() + bytes.size() <= kBuffer) {
      buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
      return true;
    }
    return Flush() && (bytes.size() >= kBuffer ? file_->Write(bytes, &why_) : Write(bytes));
  }
  // Throws for a failure to write: the system's reason when a write failed, else formats_why (a
  // writer's own complaint) and the output's name.
  [[noreturn]] void Failed(const std::string& formats_why) const {
    if (!why_.empty()) throw std::runtime_error("cannot write " + path_ + ": " + why_);
    throw std::runtime_error(formats_why + " (" + path_ + ")");
  }
  // Executable for everyone, as a program should be (ignored where files carry no such bits).
  void Commit() {
    if (!Flush() || !file_->Commit(0755, &why_))
      throw std::runtime_error("cannot write " + path_ + ": " + why_);
  }

 private:
  static constexpr std::size_t kBuffer = 1 << 20;

  bool Flush() {
    if (buffer_.empty()) return why_.empty();
    const bool written = why_.empty() && file_->Write(buffer_, &why_);
    buffer_.clear();
    return written;
  }

  std::string path_;
  std::unique_ptr<platform::AtomicOutput> file_;
  std::vector<std::uint8_t> buffer_;  // bytes written but not yet handed to file_
  std::string why_;                   // the first write's failure
};

// A payload file's bytes, read in pieces (FileReader) and handed on as they come. Throws naming
// the file when it cannot be read, or changes while it is read.
class Payload {
 public:
  explicit Payload(const Embedded& e) : path_(e.path) {}
  // Hands the bytes to take in pieces, counting each as read; false as soon as take is.
  template <typename Take>
  bool Feed(BuildProgress& progress, Take take) const {
    bool stopped = false;
    const std::string why = reader_.Read(
        path_,
        [&](std::span<const std::uint8_t> piece) {
          if (!take(piece)) return false;
          progress.Read(piece.size());
          return true;
        },
        &stopped);
    if (!why.empty()) throw std::runtime_error("cannot read payload file " + path_ + ": " + why);
    return !stopped;
  }

 private:
  std::string path_;
  mutable FileReader reader_;  // its buffer only
};

// Packed bytes handed on as the packer makes them.
template <typename Put>
class PutSink : public formats::lzw::Sink {
 public:
  explicit PutSink(Put put) : put_(std::move(put)) {}
  bool Write(const std::uint8_t* data, std::size_t size) override { return put_({data, size}); }

 private:
  Put put_;
};

}  // namespace mkinstall
