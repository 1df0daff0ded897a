// Installing the files of FileList below DstDir, with the gauge advancing one step per record.
// The block is checked before anything is written (sources, room, files to replace, folders to
// make); every file is then written under a temporary name and all of them go in place together
// at the end. The first record that cannot be installed stops the copying with an InstallError
// naming it, and the destination is left as it was.
#include <cstdint>
#include <map>
#include <memory>
#include <new>
#include <set>
#include <vector>

#include "core/error.h"
#include "core/form_main.h"
#include "core/messages.h"
#include "formats/lzw.h"

namespace core {

namespace {

using namespace messages;

// Plain files on disk are copied through one buffer of this many bytes.
constexpr std::size_t kCopyChunk = 1000000;

// The invalid-code tone: 440 Hz for 100 ms, at most once per stream: a damaged stream may hold
// hundreds of thousands of invalid codes, and one tone says all there is to say.
constexpr unsigned kToneHertz = 440;
constexpr unsigned kToneMilliseconds = 100;

// Room asked beyond what the files take: for the folders, the journal and the file system's own
// records, and for whatever else writes to the disk meanwhile.
constexpr std::uint64_t kSpaceMargin = std::uint64_t{1} << 20;
constexpr std::uint64_t kBytesPerMegabyte = std::uint64_t{1} << 20;

[[noreturn]] void Fail(const std::string& format, const std::string& name, const std::string& why) {
  std::string message = FormatMessage(format, name);
  if (!why.empty()) message += ": " + why;
  throw InstallError(message);
}

// A folder that cannot be written: the reason, then what the user can do unless the host's reason
// says it already (every hint ends in "выберите другую папку").
[[noreturn]] void FailFolder(const std::string& folder, std::string why) {
  if (why.find(kChooseAnotherFolder.view()) == std::string::npos) {
    why += (why.empty() ? "" : "; ") + kRightsOrAnotherFolder.str();
  }
  Fail(kCannotWriteFolder, folder, why);
}

// Refuses a name from the script that holds a zero byte: the host cuts a name there, so the file
// would be read or written under a shorter name. The message shows each zero byte as "<NUL>",
// and the script line when the name came from a file line (line > 0).
void RefuseZeroBytes(const std::string& name, std::int32_t line = 0) {
  if (name.find('\0') == std::string::npos) return;
  std::string shown;
  for (char c : name) shown += c == '\0' ? std::string("<NUL>") : std::string(1, c);
  std::string message = FormatMessage(kZeroByteInName, shown);
  if (line > 0) message += FormatMessage(kOnScriptLine, std::to_string(line));
  throw InstallError(message);
}

// A destination being written; destroying it uncommitted discards what was written.
struct Destination {
  std::unique_ptr<OutputFile> out;
};

// Makes the destination's folders and starts writing it; throws the write error on failure.
// line: the script line of the record, for the message.
void StartDestination(FileSystem& files, const std::string& dst, std::int32_t line,
                      Destination& d) {
  RefuseZeroBytes(dst, line);
  std::string why;
  const std::string folder = FolderPart(dst);
  if (!folder.empty() && !files.MakeFolders(folder, &why)) {
    Fail(kCannotWrite, files.HostPath(dst), why);
  }
  d.out = files.CreateReplacing(dst, &why);
  if (!d.out) Fail(kCannotWrite, files.HostPath(dst), why);
}

void Finish(FileSystem& files, Destination& d, std::uint32_t mode, const std::string& dst) {
  std::string why;
  if (!d.out->Commit(mode, &why)) Fail(kCannotWrite, files.HostPath(dst), why);
}

// The block open on the host until it is ended; any way out before that undoes it.
class OpenBlock {
 public:
  explicit OpenBlock(FileSystem& files) : files_(files) {}
  ~OpenBlock() {
    if (open_) files_.AbortBlock();
  }
  OpenBlock(const OpenBlock&) = delete;
  OpenBlock& operator=(const OpenBlock&) = delete;
  // Puts every file in place, or none; throws the write error naming the file that failed.
  void End() {
    open_ = false;
    std::string failed;
    std::string why;
    if (!files_.EndBlock(&failed, &why)) Fail(kCannotWrite, failed, why);
  }

 private:
  FileSystem& files_;
  bool open_ = true;
};

// Hands decoded chunks straight to the destination file, so memory stays bounded.
class FileSink : public formats::lzw::Sink {
 public:
  explicit FileSink(OutputFile& out) : out_(out) {}
  bool Write(const std::uint8_t* data, std::size_t size) override {
    if (out_.Write(data, size, &why)) return true;
    failed = true;
    return false;
  }
  bool failed = false;
  std::string why;

 private:
  OutputFile& out_;
};

// Counts decoded bytes without keeping them: the size a packed file will have once unpacked.
class CountingSink : public formats::lzw::Sink {
 public:
  bool Write(const std::uint8_t*, std::size_t size) override {
    bytes += size;
    return true;
  }
  std::uint64_t bytes = 0;
};

// A record's DstName as the user knows it: below the destination, in the host's form.
std::string ShownName(FileSystem& files, const std::string& dst_name) {
  const std::size_t first = dst_name.find_first_not_of("\\/");
  return files.HostPath(first == std::string::npos ? std::string() : dst_name.substr(first));
}

// Decodes packed into sink, sounding the tone once if the stream holds invalid codes. A stream
// that does not end cleanly at its end code throws the damage error naming the record's DstName,
// unless the sink stopped the decoding (the caller reports that).
void Decode(std::span<const std::uint8_t> packed, formats::lzw::Sink& sink, FileSystem& files,
            Tone& tone, const std::string& dst_name) {
  bool sounded = false;
  const formats::lzw::Result result = formats::lzw::Decode(packed, sink, [&tone, &sounded] {
    if (sounded) return;
    sounded = true;
    tone.Beep(kToneHertz, kToneMilliseconds);
  });
  if (result.status == formats::lzw::Status::kAborted) return;
  if (result.status != formats::lzw::Status::kClean) {
    Fail(kDamagedStream, ShownName(files, dst_name), "");
  }
}

// Unpacks packed into out. A failed write throws the write error naming dst; a damaged stream
// the damage error.
void Unpack(std::span<const std::uint8_t> packed, OutputFile& out, FileSystem& files, Tone& tone,
            const std::string& dst, const std::string& dst_name) {
  FileSink sink(out);
  Decode(packed, sink, files, tone, dst_name);
  if (sink.failed) Fail(kCannotWrite, files.HostPath(dst), sink.why);
}

// Reads a packed file from disk whole (it is the smaller side; the unpacked side streams). Memory
// for it is asked without throwing, so one larger than the installer can have is named with that
// reason instead of ending the copy with an allocator's error that names no file.
std::unique_ptr<std::uint8_t[]> ReadPacked(InputFile& in, FileSystem& files,
                                           const std::string& src, std::size_t* length) {
  const std::int64_t size = in.Size();
  if (size < 0) Fail(kCannotRead, files.HostPath(src), "");
  const auto wanted = static_cast<std::uint64_t>(size);
  std::unique_ptr<std::uint8_t[]> packed;
  if (wanted > 0) {
    if (wanted <= SIZE_MAX) packed.reset(new (std::nothrow) std::uint8_t[wanted]);
    if (!packed) Fail(kCannotRead, files.HostPath(src), kNoMemory);
  }
  std::string why;
  std::size_t got = 0;
  while (got < wanted) {
    const std::int64_t r = in.Read(packed.get() + got, static_cast<std::size_t>(wanted) - got, &why);
    if (r <= 0) Fail(kCannotRead, files.HostPath(src), r < 0 ? why : std::string());
    got += static_cast<std::size_t>(r);
  }
  *length = got;
  return packed;
}

// Where a record's file on disk is read from. An empty SrcDir is the current folder: a SrcName
// that begins with a separator (either one: both separate on every host) must not then turn
// into a path from the root.
std::string SourcePath(const std::string& src_dir, const std::string& src_name) {
  if (!src_dir.empty()) return src_dir + src_name;
  const std::size_t first = src_name.find_first_not_of("\\/");
  return first == std::string::npos ? std::string() : src_name.substr(first);
}

// Opens a record's file below SrcDir; throws the read error naming SrcDir + SrcName.
std::unique_ptr<InputFile> OpenSource(FileSystem& files, const std::string& src_dir,
                                      const std::string& src_name, std::int32_t line) {
  RefuseZeroBytes(src_dir + src_name, line);
  // A file that an earlier record of this block wrote is read as written: the host reads it from
  // where it waits to go in place.
  const std::string path = SourcePath(src_dir, src_name);
  std::string why;
  std::unique_ptr<InputFile> in = files.OpenRead(path, &why);
  if (!in) Fail(kCannotRead, files.HostPath(src_dir + src_name), why);
  return in;
}

// What the records of a block will write, checked before anything is: every source and entry
// there (and every packed stream clean), every file to replace replaceable, every folder makeable,
// and room for it all on each volume. Throws the first problem, naming the file or folder.
class BlockCheck {
 public:
  BlockCheck(FileSystem& files, Package& package, Tone& tone)
      : files_(files), package_(package), tone_(tone) {}

  void Folder(const std::string& folder) {
    if (!folders_.insert(folder).second) return;
    std::string why;
    if (!files_.CanMakeFolders(folder, &why)) Fail(kCannotMakeFolder, files_.HostPath(folder), why);
    VolumeSpace space;
    if (!files_.Space(folder, &space, &why)) FailFolder(files_.HostPath(folder), why);
    volume_of_[folder] = space.id;
    volumes_.emplace(space.id, Volume{space, 0});
  }

  void Record(const InstallState& state, const TFileRec& rec) {
    const std::string dst = state.DstDir + rec.DstName;
    RefuseZeroBytes(dst, rec.Line);
    const std::uint64_t size = rec.ResName.empty() ? SourceSize(state, rec) : EntrySize(rec);
    const std::string folder = FolderPart(dst);
    Folder(folder);
    std::string why;
    if (!files_.CanReplace(dst, &why)) Fail(kCannotWrite, files_.HostPath(dst), why);
    Volume& volume = volumes_.at(volume_of_.at(folder));
    const std::uint64_t unit = volume.space.unit == 0 ? 1 : volume.space.unit;
    volume.need += (size + unit - 1) / unit * unit;
    written_[files_.HostPath(dst)] = size;
  }

  // Throws when a volume lacks the room for its files and the margin.
  void Space() const {
    for (const auto& [id, volume] : volumes_) {
      const std::uint64_t need = volume.need + kSpaceMargin;
      if (volume.space.free_bytes >= need) continue;
      const std::uint64_t short_by = need - volume.space.free_bytes;
      const std::uint64_t megabytes = (short_by + kBytesPerMegabyte - 1) / kBytesPerMegabyte;
      throw InstallError(FormatMessage(kNoSpace, volume.space.volume) +
                         FormatMessage(kFreeMegabytes, std::to_string(megabytes)));
    }
  }

 private:
  struct Volume {
    VolumeSpace space;
    std::uint64_t need;
  };

  std::uint64_t EntrySize(const TFileRec& rec) {
    RefuseZeroBytes(rec.ResName, rec.Line);
    const std::optional<PackageEntry> entry = package_.Find(kPackageType, rec.ResName);
    if (!entry) Fail(kEntryMissing, rec.ResName, "");
    if (rec.LzwFlag != 'y') return entry->bytes.size();
    // A package that records its entries' unpacked sizes spares the trial decoding.
    if (entry->unpacked_size) return *entry->unpacked_size;
    CountingSink count;
    Decode(entry->bytes, count, files_, tone_, rec.DstName);
    return count.bytes;
  }

  std::uint64_t SourceSize(const InstallState& state, const TFileRec& rec) {
    // A file an earlier record of the block writes is read as that record wrote it.
    const auto earlier = written_.find(files_.HostPath(SourcePath(state.SrcDir, rec.SrcName)));
    if (earlier != written_.end()) return earlier->second;
    std::unique_ptr<InputFile> in = OpenSource(files_, state.SrcDir, rec.SrcName, rec.Line);
    if (rec.LzwFlag != 'y') return static_cast<std::uint64_t>(std::max<std::int64_t>(0, in->Size()));
    std::size_t length = 0;
    const std::unique_ptr<std::uint8_t[]> packed =
        ReadPacked(*in, files_, state.SrcDir + rec.SrcName, &length);
    CountingSink count;
    Decode(std::span<const std::uint8_t>(packed.get(), length), count, files_, tone_, rec.DstName);
    return count.bytes;
  }

  FileSystem& files_;
  Package& package_;
  Tone& tone_;
  std::set<std::string> folders_;
  std::map<std::string, std::string> volume_of_;  // folder -> volume id
  std::map<std::string, Volume> volumes_;          // by id
  std::map<std::string, std::uint64_t> written_;  // destinations so far (host form) -> size
};

}  // namespace

void TFormMain::CopyFiles() {
  if (state_.DstDir.empty()) throw InstallError(kNoDestination);
  RefuseZeroBytes(state_.DstDir);
  if (!state_.SrcDir.empty() && state_.SrcDir.back() != '\\') state_.SrcDir += '\\';
  if (state_.DstDir.back() != '\\') state_.DstDir += '\\';
  FileSystem& files = p_.files;
  std::string why;
  // What an interrupted earlier run left in the destination is put right first.
  if (!files.BeginBlock(state_.DstDir, &why)) FailFolder(files.HostPath(state_.DstDir), why);
  OpenBlock block(files);
  {
    BlockCheck check(files, p_.package, p_.tone);
    check.Folder(state_.DstDir);
    for (const TFileRec& rec : state_.FileList) {
      if (!rec.SrcName.empty()) check.Record(state_, rec);
    }
    check.Space();
  }
  if (!files.MakeFolders(state_.DstDir, &why)) FailFolder(files.HostPath(state_.DstDir), why);

  Window& w = p_.window;
  w.ShowGauge(true);
  w.SetGaugeProgress(0);
  w.SetGaugeMax(static_cast<int>(state_.FileList.size()));
  w.RepaintNow();
  for (std::size_t n = 0; n < state_.FileList.size(); ++n) {
    const TFileRec& rec = state_.FileList[n];
    // A file line of blanks makes a record with no names: it installs nothing.
    if (rec.SrcName.empty()) {
      // passed over; the gauge still counts it
    } else if (!rec.ResName.empty()) {
      ResCopyFile(static_cast<int>(n));
    } else if (rec.LzwFlag == 'y') {
      LoadDeLZWCopyFile(static_cast<int>(n));
    } else {
      PlainCopyFile(static_cast<int>(n));
    }
    w.SetGaugeProgress(static_cast<int>(n) + 1);
    w.RepaintNow();
  }
  block.End();
  w.ShowGauge(false);
}

void TFormMain::PlainCopyFile(int n) {
  const TFileRec& rec = state_.FileList.at(static_cast<std::size_t>(n));
  FileSystem& files = p_.files;
  const std::string src = state_.SrcDir + rec.SrcName;
  const std::string dst = state_.DstDir + rec.DstName;
  std::unique_ptr<InputFile> in = OpenSource(files, state_.SrcDir, rec.SrcName, rec.Line);
  const std::int64_t size = in->Size();
  Destination d;
  StartDestination(files, dst, rec.Line, d);

  // A read shorter than the buffer ends the copy once the size seen at open has been reached;
  // before that it is read again, so a short read can never silently truncate the file.
  std::vector<char> buffer(kCopyChunk);
  std::string why;
  std::int64_t total = 0;
  for (;;) {
    const std::int64_t got = in->Read(buffer.data(), buffer.size(), &why);
    if (got < 0) Fail(kCannotRead, files.HostPath(src), why);
    if (got == 0) break;
    if (!d.out->Write(buffer.data(), static_cast<std::size_t>(got), &why)) {
      Fail(kCannotWrite, files.HostPath(dst), why);
    }
    total += got;
    if (static_cast<std::size_t>(got) < buffer.size() && total >= size) break;
  }
  Finish(files, d, in->Mode(), dst);
}

void TFormMain::LoadDeLZWCopyFile(int n) {
  const TFileRec& rec = state_.FileList.at(static_cast<std::size_t>(n));
  FileSystem& files = p_.files;
  const std::string src = state_.SrcDir + rec.SrcName;
  const std::string dst = state_.DstDir + rec.DstName;
  std::unique_ptr<InputFile> in = OpenSource(files, state_.SrcDir, rec.SrcName, rec.Line);
  std::size_t length = 0;
  const std::unique_ptr<std::uint8_t[]> packed = ReadPacked(*in, files, src, &length);
  // The same rule as for a plain copy: the host gives the bits from the packed file's own.
  const std::uint32_t mode = in->Mode();
  in.reset();

  Destination d;
  StartDestination(files, dst, rec.Line, d);
  Unpack(std::span<const std::uint8_t>(packed.get(), length), *d.out, files, p_.tone, dst,
         rec.DstName);
  Finish(files, d, mode, dst);
}

void TFormMain::ResCopyFile(int n) {
  const TFileRec& rec = state_.FileList.at(static_cast<std::size_t>(n));
  FileSystem& files = p_.files;
  const std::string dst = state_.DstDir + rec.DstName;
  RefuseZeroBytes(rec.ResName, rec.Line);
  const std::optional<PackageEntry> entry = p_.package.Find(kPackageType, rec.ResName);
  if (!entry) Fail(kEntryMissing, rec.ResName, "");

  Destination d;
  StartDestination(files, dst, rec.Line, d);
  if (rec.LzwFlag == 'y') {
    Unpack(entry->bytes, *d.out, files, p_.tone, dst, rec.DstName);
  } else {
    std::string why;
    if (!d.out->Write(entry->bytes.data(), entry->bytes.size(), &why)) {
      Fail(kCannotWrite, files.HostPath(dst), why);
    }
  }
  Finish(files, d, entry->mode, dst);
}

}  // namespace core
