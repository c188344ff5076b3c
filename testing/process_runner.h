// Starts a program the way a user's shell does and gives back what it did:
// its exit status, standard output and standard error. Every test that runs
// a built tool (or make, an assembler, tmux, strace) goes through this one
// runner, so that a status, a signal death and a hang mean the same in all
// of them. POSIX only: the tools are started with fork and exec.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillo::testing {

// How long a started program may take to end, or to show what a test waits
// for. One that takes longer has hung (a tool waiting for keys that never
// come) and is killed.
inline constexpr std::chrono::seconds kProcessTimeout{60};

// The status of a run that did not end within kProcessTimeout.
inline constexpr int kTimedOut = -1;

// Where standard input comes from.
enum class KeysFrom {
  kPipe,      // a pipe holding `keys`; Keys() adds more until CloseKeys()
  kFile,      // a regular file holding `keys`
  kTerminal,  // the run's terminal: `keys` and Keys() are typed on it
};

struct Command {
  std::string program{};  // a path, or a name looked up in PATH
  std::vector<std::string> args{};
  std::filesystem::path dir{};  // the working folder; empty: this process's
  std::string keys{};           // standard input's first bytes
  KeysFrom keys_from = KeysFrom::kPipe;
  // The pipe ends after `keys`; false keeps it open for Keys().
  bool close_keys = true;
  // Set in the program's environment; a value of nullopt removes the name.
  std::vector<std::pair<std::string, std::optional<std::string>>> env{};
  // Both limits of each resource (RLIMIT_FSIZE, RLIMIT_CORE, ...).
  std::vector<std::pair<int, rlim_t>> limits{};
  // Signals the program starts with ignored, as under nohup.
  std::vector<int> ignored_signals{};
  // Standard output, standard error, or both on a terminal of 80x25 of the
  // run's own (a pseudo-terminal that becomes its controlling terminal)
  // instead of pipes; with KeysFrom::kTerminal the keys come from it too.
  bool output_on_terminal = false;
  bool errors_on_terminal = false;
  // Runs in the new process just before the program starts, for what the
  // fields above do not cover (another user, another standard output).
  std::function<void()> in_child{};
};

struct Result {
  // The exit status, or 128 + n when signal n ended the run, as a shell
  // shows it; kTimedOut when it did not end in time.
  int status = kTimedOut;
  // The signal that ended the run, 0 when it exited by itself: tells a
  // tool's own exit with 130 from a death by SIGINT.
  int signal = 0;
  // Standard output and standard error; what the terminal showed stands in
  // for the first of them that went to it.
  std::string output;
  std::string errors;
  long max_rss_kib = 0;  // the peak memory the run took
};

// A started program. Its standard output and error are taken while the test
// waits on it (AwaitOutput, Keys, Wait), so that a full pipe never stops it.
class Process {
 public:
  explicit Process(const Command& command);
  // A run still going is killed.
  ~Process();
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  pid_t Pid() const { return pid_; }
  // More keys on standard input (or typed on the terminal).
  void Keys(std::string_view keys);
  // The end of a piped standard input.
  void CloseKeys();
  void Signal(int signal_number) const;
  // Reads on until standard output (or the terminal) holds `text`; false
  // when the run ended, or the timeout passed, without it.
  bool AwaitOutput(std::string_view text);
  // The terminal's modes as the run found them; now, or as the run left
  // them once it has ended.
  const termios& TerminalModesAtStart() const { return modes_at_start_; }
  termios TerminalModes() const;
  // Closes the keys, waits for the end and takes the rest of the output.
  Result Wait();

  const std::string& Output() const { return result_.output; }
  const std::string& Errors() const { return result_.errors; }

 private:
  using Clock = std::chrono::steady_clock;

  void Start(const Command& command, int keys_in);
  // Takes what the output streams have, waiting up to `wait`; false when
  // they are all at their end.
  bool ReadOutput(Clock::duration wait);
  bool Reap(int options);
  void EndTerminal();

  pid_t pid_ = -1;
  bool running_ = false;
  int keys_ = -1;            // our end of the keys' pipe, or the terminal
  int out_ = -1;             // standard output's pipe
  int err_ = -1;             // standard error's pipe
  int terminal_ = -1;        // the terminal's master side
  int terminal_slave_ = -1;  // held until the end, for its modes
  bool terminal_is_output_ = true;
  termios modes_at_start_{};
  termios modes_at_end_{};
  Result result_;
};

// Starts the program, gives it its keys and waits for its end.
Result RunProcess(const Command& command);

}  // namespace quillo::testing
