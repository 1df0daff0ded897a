// The list the ending signals' handlers work from. It grows as needed (a block may hold tens of
// thousands of temporaries), but only with the signals blocked: a handler runs either before or
// after a change, never during one, and reads the list without allocating.
#include "platform/posix/temporaries.h"

#include <signal.h>
#include <unistd.h>

#include <vector>

namespace platform::posix {

namespace {

static_assert(sizeof(sigset_t) <= 1024 / 8, "EndingSignalsBlocked keeps a sigset_t");

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP};

struct Entry {
  std::string path;  // empty: a free slot
  Leftover kind;
};
// Changed only with the ending signals blocked.
std::vector<Entry>* g_leftovers = nullptr;
std::vector<int>* g_free = nullptr;

void RemoveLeftoversAndEnd(int signal_number) {
  if (g_leftovers != nullptr) {
    for (const Entry& e : *g_leftovers) {
      if (!e.path.empty() && e.kind == Leftover::kFile) unlink(e.path.c_str());
    }
    // A folder goes only once the folders in it have: passes until one removes nothing (slots
    // are reused, so the list's order says nothing of nesting).
    for (bool removed = true; removed;) {
      removed = false;
      for (Entry& e : *g_leftovers) {
        if (e.path.empty() || e.kind != Leftover::kFolder || rmdir(e.path.c_str()) != 0) continue;
        e.path[0] = '\0';  // no allocation here: the name is left, but empty for rmdir
        removed = true;
      }
    }
  }
  // Ended by the same signal, the process's status tells its parent it was interrupted. The
  // signal stays blocked until this handler returns, and is then taken with its default action.
  signal(signal_number, SIG_DFL);
  raise(signal_number);
}

}  // namespace

// Blocks inside blocks change nothing: only the outermost asks the kernel (the installer's
// services run on one thread).
int g_block_depth = 0;

EndingSignalsBlocked::EndingSignalsBlocked() {
  if (g_block_depth++ > 0) return;
  sigset_t set;
  sigemptyset(&set);
  for (int s : kEndingSignals) sigaddset(&set, s);
  sigprocmask(SIG_BLOCK, &set, reinterpret_cast<sigset_t*>(old_));
}

EndingSignalsBlocked::~EndingSignalsBlocked() {
  if (--g_block_depth > 0) return;
  sigprocmask(SIG_SETMASK, reinterpret_cast<sigset_t*>(old_), nullptr);
}

int RememberLeftover(const std::string& path, Leftover kind) {
  EndingSignalsBlocked blocked;
  if (g_leftovers == nullptr) {
    g_leftovers = new std::vector<Entry>;  // lives as long as the handlers may run
    g_free = new std::vector<int>;
  }
  if (!g_free->empty()) {
    const int slot = g_free->back();
    g_free->pop_back();
    (*g_leftovers)[static_cast<std::size_t>(slot)] = Entry{path, kind};
    return slot;
  }
  g_leftovers->push_back(Entry{path, kind});
  return static_cast<int>(g_leftovers->size() - 1);
}

void ForgetLeftover(int slot) {
  if (slot < 0) return;
  EndingSignalsBlocked blocked;
  (*g_leftovers)[static_cast<std::size_t>(slot)].path.clear();
  g_free->push_back(slot);
}

void RemoveTemporaryOnSignals() {
  for (int s : kEndingSignals) {
    struct sigaction old;
    if (sigaction(s, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = RemoveLeftoversAndEnd;
    sigemptyset(&action.sa_mask);
    for (int other : kEndingSignals) sigaddset(&action.sa_mask, other);
    sigaction(s, &action, nullptr);
  }
}

}  // namespace platform::posix
