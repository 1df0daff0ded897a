// mkinstall lzw: packs a file into one LZW stream, or unpacks one stream into a file, reading the
// input in place and writing the output as it is made.
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "commands.h"
#include "formats/lzw.h"
#include "formats/lzw_pack.h"
#include "platform/tool_console.h"
#include "platform/tool_files.h"
#include "platform/tool_identity.h"

namespace mkinstall {
namespace {

namespace lzw = formats::lzw;

// The output file, written where it stands (a device such as /dev/full or NUL is written to, not
// replaced), with the system's reason for the first failure.
class Output {
 public:
  explicit Output(const std::string& path) : path_(path) {
    // New files get the usual 0666 less the umask.
    file_ = platform::DirectOutput::Create(path, 0666, platform::DirectOutput::Links::kFollow, &why_);
  }
  bool ok() const { return file_ != nullptr && why_.empty(); }
  bool Write(const std::uint8_t* data, std::size_t size) {
    return ok() && file_->Write({data, size}, &why_);
  }
  bool Close() { return ok() && file_->Close(&why_); }
  // Prints the failure, naming the file; returns the exit code 1.
  int Failed() const {
    platform::PrintErr("mkinstall: cannot write " + path_ + (why_.empty() ? "" : ": " + why_) + "\n");
    return 1;
  }

 private:
  std::string path_;
  std::unique_ptr<platform::DirectOutput> file_;
  std::string why_;
};

// Writes the decoded chunks straight to the output file; false from Write stops the decoder.
class FileSink : public lzw::Sink {
 public:
  explicit FileSink(Output& out) : out_(out) {}
  bool Write(const std::uint8_t* data, std::size_t size) override { return out_.Write(data, size); }

 private:
  Output& out_;
};

// The input file: a regular file mapped, so that no copy of it lands on the heap; anything else
// (a pipe, a device), and a file that is also the output (which the output's first write empties
// before the mapping is read), read whole first.
class Input {
 public:
  Input(const std::string& path, const std::string& out_path) {
    const std::optional<platform::FileStatus> status = platform::StatFile(path);
    if (status && status->regular && !platform::SameFile(path, out_path)) {
      mapped_.emplace(path);
      if (mapped_->ok()) {
        bytes_ = mapped_->bytes();
        ok_ = true;
      } else {
        why_ = mapped_->error();
      }
      return;
    }
    std::optional<lzw::Tarab> whole = platform::ReadWholeFile(path, &why_);
    if (!whole) return;
    whole_ = std::move(*whole);
    bytes_ = whole_;
    ok_ = true;
  }
  bool ok() const { return ok_; }
  const std::string& why() const { return why_; }
  std::span<const std::uint8_t> bytes() const { return bytes_; }

 private:
  std::optional<platform::MappedFile> mapped_;
  lzw::Tarab whole_;
  std::span<const std::uint8_t> bytes_;
  bool ok_ = false;
  std::string why_;
};

// The stream goes to the output as it is made: neither side is held whole.
int Pack(std::span<const std::uint8_t> input, const std::string& out_path) {
  Output out(out_path);
  if (!out.ok()) return out.Failed();
  FileSink sink(out);
  lzw::Packer packer(sink);
  if (!packer.Write(input) || !packer.Finish() || !out.Close()) return out.Failed();
  return 0;
}

int Unpack(std::span<const std::uint8_t> input, const std::string& in_path,
           const std::string& out_path) {
  Output out(out_path);
  if (!out.ok()) return out.Failed();
  FileSink sink(out);
  const lzw::Result result = lzw::Decode(input, sink);
  // What was decoded stays written, also from a damaged stream.
  if (!out.Close() || result.status == lzw::Status::kAborted) return out.Failed();
  if (result.status != lzw::Status::kClean) {
    platform::PrintErr("mkinstall: " + in_path + ": damaged stream (" + lzw::StatusName(result.status) +
                   "), " + std::to_string(result.bytes_out) + " bytes written\n");
    return 1;
  }
  return 0;
}

}  // namespace

int CmdLzw(const Args& args) {
  if (args.size() != 3 || (args[0] != "pack" && args[0] != "unpack")) return Usage();
  const Input input(args[1], args[2]);
  if (!input.ok()) {
    platform::PrintErr("mkinstall: cannot read " + args[1] + ": " + input.why() + "\n");
    return Usage();
  }
  return args[0] == "pack" ? Pack(input.bytes(), args[2])
                           : Unpack(input.bytes(), args[1], args[2]);
}

}  // namespace mkinstall
