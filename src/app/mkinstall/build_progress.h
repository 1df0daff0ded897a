// What `mkinstall build` says while it works: a progress line redrawn in place on a terminal
// (files and bytes done of all, and the rate), and one summary line when the installer is written.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace mkinstall {

class BuildProgress {
 public:
  // files and bytes: the payload files to read and their sizes. redraw: whether the progress line
  // is shown (standard error a terminal and no --quiet); without it nothing is written until
  // Summary, and nothing at all when summary is false.
  BuildProgress(std::uint64_t files, std::uint64_t bytes, bool redraw, bool summary);
  // Clears a progress line still shown (an error is then written on a line of its own).
  ~BuildProgress();
  BuildProgress(const BuildProgress&) = delete;
  BuildProgress& operator=(const BuildProgress&) = delete;

  // n more payload bytes read. Redraws the line at most ten times a second.
  void Read(std::uint64_t n);
  // One more package entry written, of stored bytes (after packing).
  void EntryDone(std::uint64_t stored);
  // Counted like a payload file's entry: in bytes read and stored as they are (the script).
  void EntryAsIs(std::uint64_t bytes);

  // Clears the progress line, then writes (to standard error, unless summary is false) one line:
  // "mkinstall: OUT: 13 entries, 5000000 bytes in, 3000000 bytes packed (60.0%), 1.25 s".
  void Summary(const std::string& out_path);

 private:
  void Draw();
  void Clear();

  using Clock = std::chrono::steady_clock;
  const std::uint64_t files_, bytes_;
  const bool redraw_, summary_;
  const Clock::time_point start_ = Clock::now();
  Clock::time_point drawn_ = start_;  // when the line was last drawn (or the start)
  std::uint64_t files_done_ = 0, bytes_done_ = 0, entries_ = 0, stored_ = 0;
  std::size_t line_width_ = 0;  // of the line on the terminal now, 0 when there is none
};

}  // namespace mkinstall
