// What the installer's POSIX services have on disk that is not finished yet (temporaries being
// written or queued, a block's journal, folders a block made), for the ending signals' handlers:
// an install cut short by SIGINT, SIGTERM or SIGHUP leaves none of it behind.
#pragma once

#include <string>

namespace platform::posix {

// Blocks the ending signals for its lifetime; one that arrives meanwhile is handled afterwards.
class EndingSignalsBlocked {
 public:
  EndingSignalsBlocked();
  ~EndingSignalsBlocked();
  EndingSignalsBlocked(const EndingSignalsBlocked&) = delete;
  EndingSignalsBlocked& operator=(const EndingSignalsBlocked&) = delete;

 private:
  unsigned long old_[1024 / (8 * sizeof(unsigned long))];  // a sigset_t, kept opaque here
};

// How a handler removes what it was told of: files by unlink, folders by rmdir (only while
// empty, after every file, innermost first).
enum class Leftover { kFile, kFolder };

// Remembers path (native) for the handlers; the number to Forget it by. Each call blocks the
// ending signals while the list changes, so a handler sees either the whole entry or none.
int RememberLeftover(const std::string& path, Leftover kind = Leftover::kFile);
void ForgetLeftover(int slot);  // -1 does nothing

// Handlers for SIGINT, SIGTERM and SIGHUP (each one not ignored at the call): everything
// remembered is removed, and the process then ends by the same signal, so its status says it was
// interrupted (a shell shows 128 + the signal's number). For main, at start.
void RemoveTemporaryOnSignals();

}  // namespace platform::posix
