// mkinstall lzw: packs a file into one LZW stream, or unpacks one stream into a file.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "commands.h"
#include "formats/lzw.h"

namespace mkinstall {
namespace {

namespace lzw = formats::lzw;

std::optional<lzw::Tarab> ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  lzw::Tarab bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return bytes;
}

// Writes the decoded chunks straight to the output file; false from Write stops the decoder.
class FileSink : public lzw::Sink {
 public:
  explicit FileSink(std::ofstream& out) : out_(out) {}
  bool Write(const std::uint8_t* data, std::size_t size) override {
    out_.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    return static_cast<bool>(out_);
  }

 private:
  std::ofstream& out_;
};

int CannotWrite(const std::string& path) {
  std::fprintf(stderr, "mkinstall: cannot write %s\n", path.c_str());
  return 1;
}

int Pack(const lzw::Tarab& input, const std::string& out_path) {
  const lzw::Tarab packed = lzw::PackLZW(input);
  std::ofstream out(out_path, std::ios::binary | std::ios::trunc);
  if (!out) return CannotWrite(out_path);
  out.write(reinterpret_cast<const char*>(packed.data()),
            static_cast<std::streamsize>(packed.size()));
  out.close();
  return out ? 0 : CannotWrite(out_path);
}

int Unpack(const lzw::Tarab& input, const std::string& in_path, const std::string& out_path) {
  std::ofstream out(out_path, std::ios::binary | std::ios::trunc);
  if (!out) return CannotWrite(out_path);
  FileSink sink(out);
  const lzw::Result result = lzw::Decode(input, sink);
  out.close();
  if (result.status == lzw::Status::kAborted || !out) return CannotWrite(out_path);
  if (result.status != lzw::Status::kClean) {
    std::fprintf(stderr, "mkinstall: %s: damaged stream (%s), %llu bytes written\n",
                 in_path.c_str(), lzw::StatusName(result.status),
                 static_cast<unsigned long long>(result.bytes_out));
    return 1;
  }
  return 0;
}

}  // namespace

int CmdLzw(const Args& args) {
  if (args.size() != 3 || (args[0] != "pack" && args[0] != "unpack")) return Usage();
  const std::optional<lzw::Tarab> input = ReadWhole(args[1]);
  if (!input) {
    std::fprintf(stderr, "mkinstall: cannot read %s\n", args[1].c_str());
    return Usage();
  }
  return args[0] == "pack" ? Pack(*input, args[2]) : Unpack(*input, args[1], args[2]);
}

}  // namespace mkinstall
