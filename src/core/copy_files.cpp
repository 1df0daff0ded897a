// Installing the files of FileList below DstDir, with the gauge advancing one step per record.
// Every file is written under a temporary name and put in place only when complete; the first
// record that cannot be installed stops the copying with an InstallError naming it.
#include <cstdint>
#include <memory>
#include <new>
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

// Unpacked files from disk: executable for everyone when the packed file was, else rw-r--r--.
constexpr std::uint32_t kUnpackedMode = 0644;
constexpr std::uint32_t kUnpackedExecutableMode = 0755;

[[noreturn]] void Fail(const std::string& format, const std::string& name, const std::string& why) {
  std::string message = FormatMessage(format, name);
  if (!why.empty()) message += ": " + why;
  throw InstallError(message);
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

// The folders that making one destination's folders created, removed again (innermost first,
// each only while empty) unless the destination was put in place: a file that cannot be written
// leaves no empty folders behind. Folders that were there before are never touched.
class FoldersMadeFor {
 public:
  explicit FoldersMadeFor(FileSystem& files) : files_(files) {}
  ~FoldersMadeFor() {
    for (auto it = made.rbegin(); it != made.rend(); ++it) {
      if (!files_.RemoveEmptyFolder(*it)) break;  // not empty: the ones around it are not either
    }
  }
  FoldersMadeFor(const FoldersMadeFor&) = delete;
  FoldersMadeFor& operator=(const FoldersMadeFor&) = delete;
  void Keep() { made.clear(); }

  std::vector<std::string> made;

 private:
  FileSystem& files_;
};

// A destination being written, with the folders made for it. Commit puts the file in place;
// destroying it uncommitted discards the file and removes those folders.
struct Destination {
  explicit Destination(FileSystem& files) : folders(files) {}
  FoldersMadeFor folders;           // destroyed last: after the file, whose temporary is in them
  std::unique_ptr<OutputFile> out;
};

// Makes the destination's folders and starts writing it; throws the write error on failure.
// line: the script line of the record, for the message.
void StartDestination(FileSystem& files, const std::string& dst, std::int32_t line,
                      Destination& d) {
  RefuseZeroBytes(dst, line);
  std::string why;
  const std::string folder = FolderPart(dst);
  if (!folder.empty() && !files.MakeFolders(folder, &why, &d.folders.made)) {
    Fail(kCannotWrite, files.HostPath(dst), why);
  }
  d.out = files.CreateReplacing(dst, &why);
  if (!d.out) Fail(kCannotWrite, files.HostPath(dst), why);
}

void Finish(FileSystem& files, Destination& d, std::uint32_t mode, const std::string& dst) {
  std::string why;
  if (!d.out->Commit(mode, &why)) Fail(kCannotWrite, files.HostPath(dst), why);
  d.folders.Keep();
}

// Puts the files queued by the host in place (all of them, or only a full batch); throws the write
// error naming the first one that could not be.
void CommitPending(FileSystem& files, bool all) {
  std::string failed;
  std::string why;
  if (!files.CommitPending(all, &failed, &why)) Fail(kCannotWrite, failed, why);
}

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

// A record's DstName as the user knows it: below the destination, in the host's form.
std::string ShownName(FileSystem& files, const std::string& dst_name) {
  const std::size_t first = dst_name.find_first_not_of("\\/");
  return files.HostPath(first == std::string::npos ? std::string() : dst_name.substr(first));
}

// Unpacks packed into out. A failed write throws the write error naming dst; any stream that does
// not end cleanly at its end code throws the damage error naming the record's DstName.
void Unpack(std::span<const std::uint8_t> packed, OutputFile& out, FileSystem& files, Tone& tone,
            const std::string& dst, const std::string& dst_name) {
  FileSink sink(out);
  bool sounded = false;
  const formats::lzw::Result result = formats::lzw::Decode(packed, sink, [&tone, &sounded] {
    if (sounded) return;
    sounded = true;
    tone.Beep(kToneHertz, kToneMilliseconds);
  });
  if (sink.failed) Fail(kCannotWrite, files.HostPath(dst), sink.why);
  if (result.status != formats::lzw::Status::kClean) {
    Fail(kDamagedStream, ShownName(files, dst_name), "");
  }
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
  // A file that an earlier record wrote may still wait in the host's queue: read what it wrote.
  const std::string path = SourcePath(src_dir, src_name);
  if (files.Pending(path)) CommitPending(files, true);
  std::string why;
  std::unique_ptr<InputFile> in = files.OpenRead(path, &why);
  if (!in) Fail(kCannotRead, files.HostPath(src_dir + src_name), why);
  return in;
}

}  // namespace

void TFormMain::CopyFiles() {
  if (state_.DstDir.empty()) throw InstallError(kNoDestination);
  RefuseZeroBytes(state_.DstDir);
  if (!state_.SrcDir.empty() && state_.SrcDir.back() != '\\') state_.SrcDir += '\\';
  if (state_.DstDir.back() != '\\') state_.DstDir += '\\';
  std::string why;
  if (!p_.files.MakeFolders(state_.DstDir, &why)) {
    Fail(kCannotWrite, p_.files.HostPath(state_.DstDir), why);
  }

  Window& w = p_.window;
  w.ShowGauge(true);
  w.SetGaugeProgress(0);
  w.SetGaugeMax(static_cast<int>(state_.FileList.size()));
  w.RepaintNow();
  // A host may queue committed files and put them in place a batch at a time. Every way out of
  // the loop puts the queue in place first, so the files counted on the gauge are installed: a
  // record's failure is reported after that, unless a queued file (an earlier record) failed.
  try {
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
      CommitPending(p_.files, false);
      w.SetGaugeProgress(static_cast<int>(n) + 1);
      w.RepaintNow();
    }
  } catch (...) {
    CommitPending(p_.files, true);
    throw;
  }
  CommitPending(p_.files, true);
  w.ShowGauge(false);
}

void TFormMain::PlainCopyFile(int n) {
  const TFileRec& rec = state_.FileList.at(static_cast<std::size_t>(n));
  FileSystem& files = p_.files;
  const std::string src = state_.SrcDir + rec.SrcName;
  const std::string dst = state_.DstDir + rec.DstName;
  std::unique_ptr<InputFile> in = OpenSource(files, state_.SrcDir, rec.SrcName, rec.Line);
  const std::int64_t size = in->Size();
  Destination d(files);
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
  const std::int64_t size = in->Size();
  // The packed file is held whole (it is the smaller side); the unpacked side streams. Memory
  // for it is asked without throwing, so one larger than the installer can have is named with
  // that reason instead of ending the copy with an allocator's error that names no file.
  if (size < 0) Fail(kCannotRead, files.HostPath(src), "");
  const auto length = static_cast<std::uint64_t>(size);
  std::unique_ptr<std::uint8_t[]> packed;
  if (length > 0) {
    if (length <= SIZE_MAX) packed.reset(new (std::nothrow) std::uint8_t[length]);
    if (!packed) Fail(kCannotRead, files.HostPath(src), kNoMemory);
  }
  std::string why;
  std::size_t got = 0;
  while (got < length) {
    const std::int64_t r =
        in->Read(packed.get() + got, static_cast<std::size_t>(length) - got, &why);
    if (r <= 0) Fail(kCannotRead, files.HostPath(src), r < 0 ? why : std::string());
    got += static_cast<std::size_t>(r);
  }
  const std::uint32_t mode = (in->Mode() & 0111) != 0 ? kUnpackedExecutableMode : kUnpackedMode;
  in.reset();

  Destination d(files);
  StartDestination(files, dst, rec.Line, d);
  Unpack(std::span<const std::uint8_t>(packed.get(), got), *d.out, files, p_.tone, dst,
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

  Destination d(files);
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
