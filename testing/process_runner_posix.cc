#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <mutex>

#include "testing/process_runner.h"

namespace quillo::testing {
namespace {

// Standard input, output or error of the child: `fd` moved to `target`,
// kept open across exec even when it is there already.
void PlaceAt(int fd, int target) {
  if (fd == target) {
    fcntl(fd, F_SETFD, 0);
  } else {
    dup2(fd, target);
  }
}

void SetNonBlocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

void CloseIfOpen(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

// A regular file holding `keys`, open for reading; its name is gone at once.
int KeysFile(const std::string& keys) {
  std::string path = (std::filesystem::temp_directory_path() / "quillo-keys-XXXXXX").string();
  int fd = mkostemp(path.data(), O_CLOEXEC);
  if (fd < 0) return -1;
  unlink(path.c_str());
  for (size_t done = 0; done < keys.size();) {
    ssize_t put = write(fd, keys.data() + done, keys.size() - done);
    if (put <= 0) break;
    done += static_cast<size_t>(put);
  }
  lseek(fd, 0, SEEK_SET);
  return fd;
}

// Everything the child does between fork and exec; it never returns.
[[noreturn]] void BecomeProgram(const Command& command, int in, int out, int err, int terminal) {
  if (terminal >= 0) {
    setsid();
    ioctl(terminal, TIOCSCTTY, 0);
  }
  PlaceAt(in, STDIN_FILENO);
  PlaceAt(out, STDOUT_FILENO);
  PlaceAt(err, STDERR_FILENO);
  // Only what a shell hands over: descriptors the test left open would
  // change what "no file handle left" means.
  close_range(3, ~0u, 0);
  if (!command.dir.empty() && chdir(command.dir.c_str()) != 0) _exit(126);
  for (const auto& [name, value] : command.env) {
    if (value) {
      setenv(name.c_str(), value->c_str(), 1);
    } else {
      unsetenv(name.c_str());
    }
  }
  for (const auto& [resource, value] : command.limits) {
    const rlimit limit{value, value};
    if (setrlimit(resource, &limit) != 0) _exit(126);
  }
  // This process ignores SIGPIPE (see Process); the program starts with
  // the default, or with what the test asks to be ignored.
  signal(SIGPIPE, SIG_DFL);
  for (int signal_number : command.ignored_signals) signal(signal_number, SIG_IGN);
  if (command.in_child) command.in_child();
  std::vector<char*> argv{const_cast<char*>(command.program.c_str())};
  for (const std::string& arg : command.args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  if (command.program.find('/') == std::string::npos) {
    execvp(argv[0], argv.data());
  } else {
    execv(argv[0], argv.data());
  }
  _exit(127);  // as a shell reports a program it cannot start
}

}  // namespace

Process::Process(const Command& command) {
  // A program that ends before it has read its keys makes our write fail
  // with EPIPE instead of ending the test.
  static std::once_flag ignore_sigpipe;
  std::call_once(ignore_sigpipe, [] { signal(SIGPIPE, SIG_IGN); });
  int keys_in = -1;
  int keys_pipe[2] = {-1, -1};
  if (command.keys_from == KeysFrom::kFile) {
    keys_in = KeysFile(command.keys);
  } else if (command.keys_from == KeysFrom::kPipe && pipe2(keys_pipe, O_CLOEXEC) == 0) {
    keys_in = keys_pipe[0];
    keys_ = keys_pipe[1];
  }
  Start(command, keys_in);
  CloseIfOpen(keys_in);
  if (!running_) {
    CloseIfOpen(keys_);
    return;
  }
  Keys(command.keys_from == KeysFrom::kFile ? "" : command.keys);
  if (command.keys_from == KeysFrom::kPipe && command.close_keys) CloseKeys();
}

void Process::Start(const Command& command, int keys_in) {
  const bool terminal =
      command.output_on_terminal || command.errors_on_terminal || command.keys_from == KeysFrom::kTerminal;
  int out[2] = {-1, -1}, err[2] = {-1, -1};
  if (terminal) {
    winsize size{25, 80, 0, 0};
    if (openpty(&terminal_, &terminal_slave_, nullptr, nullptr, &size) != 0) return;
    terminal_is_output_ = command.output_on_terminal || !command.errors_on_terminal;
    fcntl(terminal_, F_SETFD, FD_CLOEXEC);
    fcntl(terminal_slave_, F_SETFD, FD_CLOEXEC);
    tcgetattr(terminal_slave_, &modes_at_start_);
    if (command.keys_from == KeysFrom::kTerminal) {
      keys_ = fcntl(terminal_, F_DUPFD_CLOEXEC, 0);
      keys_in = terminal_slave_;
    }
  }
  if (!command.output_on_terminal && pipe2(out, O_CLOEXEC) != 0) return;
  if (!command.errors_on_terminal && pipe2(err, O_CLOEXEC) != 0) return;
  if (keys_in < 0) return;
  pid_ = fork();
  if (pid_ == 0) {
    const int tool_out = command.output_on_terminal ? terminal_slave_ : out[1];
    const int tool_err = command.errors_on_terminal ? terminal_slave_ : err[1];
    BecomeProgram(command, keys_in, tool_out, tool_err, terminal ? terminal_slave_ : -1);
  }
  CloseIfOpen(out[1]);
  CloseIfOpen(err[1]);
  out_ = out[0];
  err_ = err[0];
  running_ = pid_ > 0;
  for (int fd : {keys_, out_, err_, terminal_}) {
    if (fd >= 0) SetNonBlocking(fd);
  }
}

Process::~Process() {
  CloseKeys();
  if (running_) {
    kill(pid_, SIGKILL);
    Reap(0);
  }
  CloseIfOpen(out_);
  CloseIfOpen(err_);
  CloseIfOpen(terminal_);
  CloseIfOpen(terminal_slave_);
}

void Process::Keys(std::string_view keys) {
  const auto deadline = Clock::now() + kProcessTimeout;
  while (!keys.empty() && keys_ >= 0 && Clock::now() < deadline) {
    ssize_t put = write(keys_, keys.data(), keys.size());
    if (put > 0) {
      keys.remove_prefix(static_cast<size_t>(put));
    } else if (put < 0 && errno != EAGAIN && errno != EINTR) {
      return;  // the program has closed its standard input, or ended
    } else {
      // The pipe is full: the program may be waiting for us to read.
      ReadOutput(std::chrono::milliseconds(5));
    }
  }
}

void Process::CloseKeys() { CloseIfOpen(keys_); }

void Process::Signal(int signal_number) const {
  if (running_) kill(pid_, signal_number);
}

bool Process::ReadOutput(Clock::duration wait) {
  pollfd polled[3];
  int* fds[3] = {&out_, &err_, &terminal_};
  std::string* into[3] = {&result_.output, &result_.errors,
                          terminal_is_output_ ? &result_.output : &result_.errors};
  nfds_t count = 0;
  for (int* fd : fds) polled[count++] = {*fd, POLLIN, 0};  // -1 is left out by poll
  if (out_ < 0 && err_ < 0 && terminal_ < 0) return false;
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(wait).count();
  if (poll(polled, count, static_cast<int>(std::max<int64_t>(ms, 0))) <= 0) return true;
  for (int i = 0; i < 3; ++i) {
    if (*fds[i] < 0 || polled[i].revents == 0) continue;
    char buffer[65536];
    const ssize_t got = read(*fds[i], buffer, sizeof buffer);
    if (got > 0) {
      into[i]->append(buffer, static_cast<size_t>(got));
    } else if (got == 0 || (errno != EAGAIN && errno != EINTR)) {
      CloseIfOpen(*fds[i]);  // its end (a terminal says EIO once its last user is gone)
    }
  }
  return true;
}

bool Process::Reap(int options) {
  int raw = 0;
  rusage usage{};
  pid_t done;
  do {
    done = wait4(pid_, &raw, options, &usage);
  } while (done < 0 && errno == EINTR);
  if (done == 0) return false;
  running_ = false;
  if (done != pid_) return true;  // lost: reported as not ended in time
  result_.max_rss_kib = usage.ru_maxrss;
  if (WIFSIGNALED(raw)) {
    result_.signal = WTERMSIG(raw);
    result_.status = 128 + result_.signal;
  } else {
    result_.status = WEXITSTATUS(raw);
  }
  return true;
}

void Process::EndTerminal() {
  if (terminal_slave_ < 0) return;
  tcgetattr(terminal_slave_, &modes_at_end_);
  CloseIfOpen(terminal_slave_);
}

termios Process::TerminalModes() const {
  termios modes = modes_at_end_;
  if (terminal_slave_ >= 0) tcgetattr(terminal_slave_, &modes);
  return modes;
}

bool Process::AwaitOutput(std::string_view text) {
  const auto deadline = Clock::now() + kProcessTimeout;
  while (Output().find(text) == std::string::npos) {
    if (Clock::now() >= deadline) return false;
    if (!running_ || Reap(WNOHANG)) {
      // Ended: what it wrote is all there is.
      EndTerminal();
      while (Clock::now() < deadline && ReadOutput(deadline - Clock::now())) {
      }
      return Output().find(text) != std::string::npos;
    }
    ReadOutput(std::chrono::milliseconds(20));
  }
  return true;
}

Result Process::Wait() {
  CloseKeys();
  const auto deadline = Clock::now() + kProcessTimeout;
  while (running_ && !Reap(WNOHANG)) {
    if (Clock::now() >= deadline) {
      kill(pid_, SIGKILL);
      Reap(0);
      result_.status = kTimedOut;
      result_.signal = 0;
      break;
    }
    if (!ReadOutput(std::chrono::milliseconds(5))) usleep(5000);
  }
  EndTerminal();
  while (Clock::now() < deadline && ReadOutput(deadline - Clock::now())) {
  }
  return result_;
}

Result RunProcess(const Command& command) {
  Process process(command);
  return process.Wait();
}

}  // namespace quillo::testing
