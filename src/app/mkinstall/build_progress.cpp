// The progress line is plain text ended by a carriage return and padded over the previous one, so
// it redraws in place on any terminal or console, escape sequences or not.
#include "build_progress.h"

#include <cstdio>

#include "platform/tool_console.h"

namespace mkinstall {

namespace {

// Counts what a build has read and stored, and reports it on standard error. Read and EntryDone
// add to the totals and redraw the line once the interval has passed since the last drawing;
// line_width_ remembers how much text is on the terminal, so that Draw can cover it and Clear can
// remove it. Summary and the destructor both clear the line first, so later output starts on a
// clean one.
constexpr auto kRedrawEvery = std::chrono::milliseconds(100);

double Seconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

double Megabytes(std::uint64_t bytes) {
  return static_cast<double>(bytes) / 1e6;
}

}  // namespace

BuildProgress::BuildProgress(std::uint64_t files, std::uint64_t bytes, bool redraw, bool summary)
    : files_(files), bytes_(bytes), redraw_(redraw), summary_(summary) {}

BuildProgress::~BuildProgress() {
  Clear();
}

void BuildProgress::Read(std::uint64_t n) {
  bytes_done_ += n;
  if (redraw_ && Clock::now() - drawn_ >= kRedrawEvery) Draw();
}

void BuildProgress::EntryDone(std::uint64_t stored) {
  ++files_done_;
  ++entries_;
  stored_ += stored;
  if (redraw_ && Clock::now() - drawn_ >= kRedrawEvery) Draw();
}

// files_done_ stays as it is, because the script is no payload file: 12 files and the script end
// as 12/12 files but 13 entries.
void BuildProgress::EntryAsIs(std::uint64_t bytes) {
  ++entries_;
  bytes_done_ += bytes;
  stored_ += bytes;
}

void BuildProgress::Draw() {
  drawn_ = Clock::now();
  const double seconds = Seconds(drawn_ - start_);
  char line[160];
  const int n =
      std::snprintf(line, sizeof line, "%llu/%llu files, %.1f/%.1f MB, %.1f MB/s",
                    static_cast<unsigned long long>(files_done_),
                    static_cast<unsigned long long>(files_), Megabytes(bytes_done_),
                    Megabytes(bytes_), seconds > 0 ? Megabytes(bytes_done_) / seconds : 0.0);
  // snprintf returns the full length even if it had to cut the text; line has room for the largest
  // counts, so n is what was written.
  const std::size_t width = n > 0 ? static_cast<std::size_t>(n) : 0;
  std::string text(1, '\r');
  text.append(line, width);
  // A shorter line would leave the old one's tail showing: after 40 characters, a line of 38 gets
  // two spaces.
  if (width < line_width_) text.append(line_width_ - width, ' ');
  platform::PrintErr(text);
  line_width_ = width;
}

void BuildProgress::Clear() {
  if (line_width_ == 0) return;
  // For a width of 30 this is a carriage return, 30 spaces and another return, which leaves the
  // cursor at the left edge.
  std::string blank(line_width_ + 2, ' ');
  blank.front() = blank.back() = '\r';
  platform::PrintErr(blank);
  line_width_ = 0;
}

void BuildProgress::Summary(const std::string& out_path) {
  Clear();
  if (!summary_) return;
  // The share of the input that the package takes; an empty input is stored as it is.
  const double ratio = bytes_done_ != 0
                           ? 100.0 * static_cast<double>(stored_) / static_cast<double>(bytes_done_)
                           : 100.0;
  char line[160];
  std::snprintf(line, sizeof line, ": %llu %s, %llu bytes in, %llu bytes packed (%.1f%%), %.2f s\n",
                static_cast<unsigned long long>(entries_), entries_ == 1 ? "entry" : "entries",
                static_cast<unsigned long long>(bytes_done_),
                static_cast<unsigned long long>(stored_), ratio, Seconds(Clock::now() - start_));
  // out_path is joined on outside the fixed buffer, so a long path is not cut.
  platform::PrintErr("mkinstall: " + out_path + line);
}

}  // namespace mkinstall
