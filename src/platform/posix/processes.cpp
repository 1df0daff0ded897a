// Starting a program and waiting for it: fork, chdir, execv. A close-on-exec pipe tells the
// parent whether the exec happened, so a program that cannot be started is known at once.
#include "platform/posix/processes.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/paths.h"

namespace platform::posix {

namespace {

// Waits for pid, retrying when a signal interrupts the wait; the wait status, or -1 (errno set).
int WaitFor(pid_t pid) {
  int status = 0;
  for (;;) {
    if (waitpid(pid, &status, 0) == pid) return status;
    if (errno != EINTR) return -1;
  }
}

// The exit status as a shell gives it: a program ended by a signal gives 128 + its number.
int ExitCode(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

// In the child after fork: only async-signal-safe calls. Reports errno through the pipe.
// program is what is run; name is the program's argv[0].
[[noreturn]] void RunChild(int report, const char* folder, const char* program, const char* name) {
  // The installer ignores these two so that a failed write is an error it can report; the
  // started program gets the usual defaults.
  signal(SIGPIPE, SIG_DFL);
  signal(SIGXFSZ, SIG_DFL);
  if (folder[0] == '\0' || chdir(folder) == 0) {
    char* const argv[] = {const_cast<char*>(name), nullptr};
    execv(program, argv);
  }
  const int error = errno;
  [[maybe_unused]] const ssize_t n = write(report, &error, sizeof error);
  _exit(127);
}

}  // namespace

bool PosixProcesses::StartAndWait(const char* program, const char* folder, int* exit_code,
                                  std::string* why) {
  if (program == nullptr || program[0] == '\0') {
    *why = ErrorText(ENOENT);
    return false;
  }
  // Everything the child needs is made before fork: no allocation after it. A relative program
  // is found from the installer's folder, so it is made absolute before the child changes folder;
  // the program sees its path as the script gives it (in the host's form) as its argv[0].
  const std::string path = AbsoluteNativePath(program);
  const std::string name = NativePath(program);
  const std::string dir = folder == nullptr ? std::string() : NativePath(folder);

  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) {
    *why = ErrorText(errno);
    return false;
  }
  const pid_t pid = fork();
  if (pid < 0) {
    *why = ErrorText(errno);
    close(report[0]);
    close(report[1]);
    return false;
  }
  if (pid == 0) {
    close(report[0]);
    RunChild(report[1], dir.c_str(), path.c_str(), name.c_str());
  }
  close(report[1]);
  // The pipe closes without data when execv succeeded; an errno arrives when it did not.
  int error = 0;
  ssize_t got;
  do {
    got = read(report[0], &error, sizeof error);
  } while (got < 0 && errno == EINTR);
  close(report[0]);
  const int status = WaitFor(pid);
  if (got != 0) {  // the child's errno, or a failed read of it
    *why = ErrorText(got == static_cast<ssize_t>(sizeof error) ? error : EIO);
    return false;
  }
  if (status < 0) {
    *why = ErrorText(errno);
    return false;
  }
  *exit_code = ExitCode(status);
  return true;
}

}  // namespace platform::posix
