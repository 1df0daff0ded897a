// The Linux installer: the package appended to the stub, written as the entries are packed.
#include <stdexcept>

#include "build_targets.h"
#include "core/cp1251.h"
#include "core/form_main.h"
#include "formats/lzw_pack.h"
#include "formats/package.h"

namespace mkinstall {

namespace pkg = formats::package;

void WriteLinux(std::span<const std::uint8_t> stub, const std::string& stub_path,
                const std::vector<Embedded>& entries, const std::string& script, Output& out,
                BuildProgress& progress) {
  const pkg::Package carried = pkg::Read(stub, pkg::ElfImageEnd(stub));
  if (carried.status == pkg::Status::kDamaged) {
    throw std::runtime_error("the installer stub " + stub_path + " carries a damaged package (" +
                             carried.problem + ")");
  }
  if (!out.Write(stub.first(static_cast<std::size_t>(carried.start)))) out.Failed("");
  pkg::Writer writer([&out](const std::uint8_t* data, std::size_t size) {
    return out.Write({data, size});
  });
  std::string why;
  const std::string type(core::kPackageType);
  // One packer for every packed entry: its dictionary is made once, not once per small file.
  std::uint64_t stored = 0;
  auto append = [&writer, &stored](std::span<const std::uint8_t> piece) {
    stored += piece.size();
    return writer.Append(piece);
  };
  PutSink<decltype(append)> to_writer(append);
  formats::lzw::Packer packer(to_writer);
  for (const Embedded& e : entries) {
    const Payload payload(e);
    if (!writer.Begin(type, e.name, pkg::kDefaultLanguage, e.mode, &why)) out.Failed(why);
    stored = 0;
    bool written;
    if (e.lzw) {
      packer.Restart();
      written = payload.Feed(progress, [&packer](auto piece) { return packer.Write(piece); }) &&
                packer.Finish();
    } else {
      written = payload.Feed(progress, append);
    }
    // A piece that did not go out failed the writer, so End says so.
    if (!writer.End(&why) || !written) out.Failed(why);
    progress.EntryDone(stored);
  }
  const std::span<const std::uint8_t> rules(reinterpret_cast<const std::uint8_t*>(script.data()),
                                            script.size());
  if (!writer.Add(type, std::string(core::kRulesEntry), pkg::kDefaultLanguage, 0, rules, &why) ||
      !writer.Finish(&why)) {
    out.Failed(why);
  }
  progress.EntryAsIs(script.size());
}

}  // namespace mkinstall
