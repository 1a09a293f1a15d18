/*
 * Runs a Linux program on a pseudo-terminal and shows its output on the machine's text screen. Run
 * finds the executable and turns DOS arguments into host ones; Execute then forks the program and
 * drives a single poll loop until it exits. In that loop terminal output goes to PtyScreen, while
 * typed keys, first reduced by PlainTerminalInput, and the screen's replies wait in one buffer for
 * the terminal. Redirected input and output use pipes instead. Execute changes keyboard modes,
 * cursor visibility and the SIGPIPE action, and puts them back before it returns.
 */
#include "machine/shell/HostProgram.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "machine/Cp437.h"
#include "machine/Host.h"
#include "machine/dos/Dos.h"
#include "machine/shell/PtyScreen.h"
#include "machine/video/VideoMemory.h"

extern char** environ;

namespace machine {
namespace {

struct RawArgument {
  std::string text;  // code page 437, quotes removed
  bool quoted = false;
};

// Quotes may open inside a word: a"b c"d becomes the single argument "ab cd". `any` lets a bare
// pair of quotes count as an empty argument.
std::vector<RawArgument> Split(std::string_view arguments) {
  std::vector<RawArgument> out;
  RawArgument current;
  bool inQuotes = false;
  bool any = false;
  for (char c : arguments) {
    if (c == '"') {
      inQuotes = !inQuotes;
      current.quoted = true;
      any = true;
    } else if ((c == ' ' || c == '\t') && !inQuotes) {
      if (any) out.push_back(std::move(current));
      current = {};
      any = false;
    } else {
      current.text += c;
      any = true;
    }
  }
  if (any) out.push_back(std::move(current));
  return out;
}

// A path with a drive, even "C:FILE", does not count as relative, so AsGiven leaves its full host
// path.
bool IsRelativeDosPath(std::string_view path) {
  return !(path.size() >= 2 && path[1] == ':') && !path.starts_with('\\');
}

// `hostPath` relative to the working directory when the argument was relative and the path
// lies below it.
std::string AsGiven(const std::string& hostPath, std::string_view typed,
                    const std::string& workDir) {
  if (!IsRelativeDosPath(typed) || workDir.empty()) return hostPath;
  std::string prefix = workDir.ends_with('/') ? workDir : workDir + "/";
  // With workDir "/home/u", "/home/u/A.TXT" becomes "A.TXT". The added slash keeps
  // "/home/user2/A.TXT" from matching, and the length test prevents an empty argument.
  if (hostPath.starts_with(prefix) && hostPath.size() > prefix.size())
    return hostPath.substr(prefix.size());
  return hostPath;
}

bool IsExecutableFile(const std::string& path) {
  struct stat st {};
  // Directories can carry the execute permission too, hence the test for a regular file.
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

// Also marks the descriptor close-on-exec, so programs started later do not inherit it.
void SetNonBlocking(int fd) {
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  fcntl(fd, F_SETFD, FD_CLOEXEC);
}

// Setting -1 makes a second call harmless, which the cleanup in Execute relies on.
void CloseFd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

// The key of a CSI u or modifyOtherKeys report as a terminal sends it in its default modes;
// nothing for the keys only the extended modes report (the private-use codes).
std::optional<std::string> KeyBytes(long code, long modifiers) {
  // The empty string is a real result, not nullopt: the caller then drops the sequence instead of
  // passing it on.
  if (code < 0 || code > 0x10FFFF || (code >= 0xE000 && code <= 0xF8FF)) return std::string();
  // The report carries the modifier bits plus one: 5 means bits 4, which is Ctrl, and 2 means
  // Shift.
  const long bits = modifiers > 0 ? modifiers - 1 : 0;
  const bool shift = bits & 1, alt = bits & 2, ctrl = bits & 4;
  char32_t c = static_cast<char32_t>(code);
  // Ctrl folds keys onto control codes: 'a' (97) gives 1, '[' gives 27, '3' gives 27 and '8' gives
  // 127. Ctrl is tested before Shift, so Ctrl+Shift+a gives 1 as well.
  if (ctrl) {
    if (c >= 'a' && c <= 'z')
      c -= 0x60;
    else if ((c >= '@' && c <= '_'))
      c &= 0x1F;
    else if (c == ' ' || c == '2')
      c = 0;
    else if (c >= '3' && c <= '7')
      c = c - '3' + 27;
    else if (c == '8' || c == '?')
      c = 127;
    else if (c == '/')
      c = 31;
  } else if (shift && c >= 'a' && c <= 'z') {
    c -= 0x20;
  }
  std::string out;
  // Alt is sent as an escape byte before the key.
  if (alt) out += '\x1b';
  if (c == '\t' && shift) {
    out += "\x1b[Z";
    return out;
  }
  AppendUtf8(out, c);
  return out;
}

// The first number of each ';'-separated field ("97:65;5" gives 97 and 5).
std::vector<long> CsiNumbers(std::string_view params) {
  std::vector<long> out;
  std::size_t pos = 0;
  // The loop runs at least once, so the result has a first element even for empty text, and an
  // empty field counts as 0.
  while (pos <= params.size()) {
    std::size_t end = params.find(';', pos);
    if (end == std::string_view::npos) end = params.size();
    std::string_view field = params.substr(pos, end - pos);
    long value = 0;
    for (char c : field) {
      if (c < '0' || c > '9') break;
      // The cap keeps a long run of digits from growing the value without limit.
      value = std::min(value * 10 + (c - '0'), 0x7FFFFFFFL);
    }
    out.push_back(value);
    pos = end + 1;
  }
  return out;
}

}  // namespace

std::vector<std::string> SplitHostArguments(std::string_view arguments) {
  std::vector<std::string> out;
  for (auto& argument : Split(arguments))
    out.push_back(Cp437TextToUtf8(argument.text));
  return out;
}

// Arguments that start with "/" or "-" are taken as options and not mapped to files. Others become
// host paths if DOS can map them, and a wildcard is expanded here because no host shell will do
// it. Text that matches or maps to nothing is passed on as typed, converted to UTF-8.
std::vector<std::string> HostArguments(Dos& dos, std::string_view arguments,
                                       const std::string& workDir) {
  std::vector<std::string> out;
  for (const auto& argument : Split(arguments)) {
    const std::string& text = argument.text;
    if (text.empty() || text.starts_with('/') || text.starts_with('-')) {
      out.push_back(Cp437TextToUtf8(text));
      continue;
    }
    // Quotes switch expansion off; a quoted "*.TXT" goes to the path mapping below instead.
    if (!argument.quoted && text.find_first_of("*?") != std::string::npos) {
      // The directory part as typed, then each match's name.
      std::size_t cut = text.find_last_of("\\:");
      std::string directory = cut == std::string::npos ? std::string() : text.substr(0, cut + 1);
      std::vector<std::string> matches;
      FindState state;
      FindResult result;
      for (int e = dos.FindFirst(text, 0x10, state, result); e == 0;
           e = dos.FindNext(state, result)) {
        if (result.name == "." || result.name == "..") continue;
        std::string host;
        if (dos.ToHostPath(directory + result.name, host) == 0)
          matches.push_back(AsGiven(host, text, workDir));
      }
      if (!matches.empty()) {
        // Sorted as host strings, so the order does not depend on how the directory is searched.
        std::sort(matches.begin(), matches.end());
        out.insert(out.end(), matches.begin(), matches.end());
        continue;
      }
    } else if (std::string host; dos.ToHostPath(text, host) == 0) {
      out.push_back(AsGiven(host, text, workDir));
      continue;
    }
    out.push_back(Cp437TextToUtf8(text));
  }
  return out;
}

// ESC[97;5u and ESC[27;5;97~ both become the byte 1, Ctrl+A. Mouse reports are dropped, and
// sequences such as the arrow keys pass through unchanged. Each call stands alone: a sequence
// split over two reads is not joined here.
std::string PlainTerminalInput(std::string_view raw) {
  std::string out;
  std::size_t i = 0;
  while (i < raw.size()) {
    if (raw[i] != '\x1b' || i + 1 >= raw.size() || raw[i + 1] != '[') {
      out += raw[i++];
      continue;
    }
    std::size_t j = i + 2;
    if (j < raw.size() && raw[j] == 'M') {  // an X10 mouse report: three bytes follow
      // `j` is at the "M", so j + 4 skips it and the three bytes; the minimum covers a report that
      // is cut short.
      i = std::min(raw.size(), j + 4);
      continue;
    }
    while (j < raw.size() && raw[j] >= 0x20 && raw[j] <= 0x3F)
      ++j;
    if (j >= raw.size()) {  // cut off: pass it on as it is
      out.append(raw.substr(i));
      break;
    }
    const char final = raw[j];
    std::string_view params = raw.substr(i + 2, j - i - 2);
    const std::size_t next = j + 1;
    if (params.starts_with('<') && (final == 'M' || final == 'm')) {  // an SGR mouse report
      i = next;
      continue;
    }
    std::optional<std::string> key;
    // Requiring a leading digit leaves private sequences, such as those starting with "?", to be
    // copied as they are.
    if (!params.empty() && params[0] >= '0' && params[0] <= '9') {
      auto numbers = CsiNumbers(params);
      if (final == 'u')
        key = KeyBytes(numbers[0], numbers.size() > 1 ? numbers[1] : 1);
      else if (final == '~' && numbers.size() == 3 && numbers[0] == 27)
        key = KeyBytes(numbers[2], numbers[1]);
    }
    out += key ? *key : std::string(raw.substr(i, next - i));
    i = next;
  }
  return out;
}

std::string FindOnHostPath(const std::string& name, std::string_view path) {
  if (name.empty()) return {};
  // A name with a slash is a path already and is not searched for.
  if (name.find('/') != std::string::npos) return IsExecutableFile(name) ? name : std::string();
  std::size_t pos = 0;
  while (pos <= path.size()) {
    std::size_t end = path.find(':', pos);
    if (end == std::string_view::npos) end = path.size();
    std::string dir(path.substr(pos, end - pos));
    // An empty PATH entry means the working directory: "/bin::/usr/bin" tries "/bin", then ".",
    // then "/usr/bin".
    std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + name;
    if (IsExecutableFile(candidate)) return candidate;
    pos = end + 1;
  }
  return {};
}

HostProgramRunner::HostProgramRunner(Dos& dos, VideoMemory& video, Host& host)
    : dos_(dos), video_(video), host_(host) {}

// Returns NotFound if no executable is found, otherwise what Execute returns. workDir stays empty
// when the DOS directory has no host path; the program then starts in this process's directory and
// arguments keep full paths.
int HostProgramRunner::Run(const ProgramRequest& request) {
  std::string workDir;
  std::string current;
  if (dos_.GetCurrentDirectory(dos_.CurrentDrive(), current) == 0 &&
      dos_.ToHostPath(current, workDir) != 0)
    workDir.clear();

  std::string file;
  std::string argv0;
  if (request.hostCommand) {
    // DOS command words are commonly typed in upper case, while host file names are
    // case-sensitive, so the word is lowered before the search.
    argv0 = Cp437TextToUtf8(Cp437LowerString(request.commandWord));
    const char* path = std::getenv("PATH");
    file = FindOnHostPath(argv0, path ? path : "/usr/local/bin:/usr/bin:/bin");
    if (file.empty()) return ProgramResult::NotFound;
  } else {
    if (dos_.ToHostPath(request.dosPath, file) != 0 || !IsExecutableFile(file))
      return ProgramResult::NotFound;
    argv0 = file;
  }
  std::vector<std::string> argv = HostArguments(dos_, request.arguments, workDir);
  argv.insert(argv.begin(), argv0);
  return Execute(file, std::move(argv), workDir, request);
}

int HostProgramRunner::Execute(const std::string& file, std::vector<std::string> argv,
                               const std::string& workDir, const ProgramRequest& request) {
  const int page = video_.DrawPage();
  const bool cursorWasVisible = video_.CursorVisible();
  PtyScreen screen(video_, page);

  // Everything the child needs is made before the fork: after it only exec-safe calls.
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e)
    if (!std::string_view(*e).starts_with("TERM=")) env.emplace_back(*e);
  env.emplace_back("TERM=xterm-256color");
  // The pointers are taken only once `env` has stopped growing, because moving its strings would
  // leave them dangling. The same holds for `argv` and `args`.
  std::vector<char*> envp;
  for (auto& e : env)
    envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<char*> args;
  for (auto& a : argv)
    args.push_back(a.data());
  args.push_back(nullptr);
  std::string shell = "/bin/sh";
  std::vector<char*> shellArgs{shell.data(), const_cast<char*>(file.c_str())};
  // Skips args[0], whose place the script's path takes, and copies the final null pointer along,
  // so the list is already terminated.
  shellArgs.insert(shellArgs.end(), args.begin() + 1, args.end());

  int inPipe[2] = {-1, -1};
  int outPipe[2] = {-1, -1};
  // Without redirected input and without a terminal to type on, the program reads an empty
  // standard input rather than waiting for ever on the pseudo-terminal.
  const int rawFd = host_.RawInputFd();
  int nullIn = -1;
  if (request.input) {
    // Close-on-exec keeps these ends out of the program; the copies dup2 makes in the child do not
    // carry the flag and survive.
    if (pipe2(inPipe, O_CLOEXEC) != 0) return ProgramResult::NotFound;
  } else if (rawFd < 0) {
    nullIn = open("/dev/null", O_RDONLY | O_CLOEXEC);
  }
  if (request.output && pipe2(outPipe, O_CLOEXEC) != 0) {
    CloseFd(inPipe[0]);
    CloseFd(inPipe[1]);
    CloseFd(nullIn);
    return ProgramResult::NotFound;
  }

  winsize size{};
  size.ws_row = static_cast<unsigned short>(screen.Rows());
  size.ws_col = VideoMemory::Columns;
  int master = -1;
  const pid_t pid = forkpty(&master, nullptr, nullptr, &size);
  if (pid == 0) {
    // A blocked signal mask and ignored signals would survive execve, so both are reset for the
    // program.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int sig = 1; sig < NSIG; ++sig)
      signal(sig, SIG_DFL);
    // forkpty has put the terminal on descriptors 0 to 2. Redirection replaces 0 and 1, while
    // standard error stays on the screen.
    if (inPipe[0] >= 0) dup2(inPipe[0], 0);
    if (nullIn >= 0) dup2(nullIn, 0);
    if (outPipe[1] >= 0) dup2(outPipe[1], 1);
    close_range(3, ~0U, 0);
    if (!workDir.empty() && chdir(workDir.c_str()) != 0) {
      // The program starts where it can.
    }
    execve(file.c_str(), args.data(), envp.data());
    // A script without "#!" runs under the shell, as a shell runs it.
    if (errno == ENOEXEC) execve(shell.c_str(), shellArgs.data(), envp.data());
    const int error = errno;
    const char* text = strerror(error);
    [[maybe_unused]] ssize_t ignored = write(2, file.c_str(), file.size());
    ignored = write(2, ": ", 2);
    ignored = write(2, text, std::strlen(text));
    ignored = write(2, "\r\n", 2);
    // _exit leaves without running the parent's exit handlers or flushing its copied buffers. 127
    // and 126 are the shell's codes for a command not found and one that cannot be run.
    _exit(error == ENOENT ? 127 : 126);
  }
  // The parent must let go of the child's ends: while it held the write end of the output pipe,
  // reading would never reach the end.
  CloseFd(inPipe[0]);
  CloseFd(outPipe[1]);
  CloseFd(nullIn);
  if (pid < 0) {
    CloseFd(inPipe[1]);
    CloseFd(outPipe[0]);
    return ProgramResult::NotFound;
  }
  host_.SetKeyboardModes(false);
  // The single loop serves several descriptors, so a read or write on one must not block the
  // others. The child's pipe ends stay blocking.
  SetNonBlocking(master);
  if (inPipe[1] >= 0) SetNonBlocking(inPipe[1]);
  if (outPipe[0] >= 0) SetNonBlocking(outPipe[0]);
  // Called through syscall(): glibc's declaration of pidfd_open lacks C linkage for C++.
  int pidFd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  if (pidFd >= 0) fcntl(pidFd, F_SETFD, FD_CLOEXEC);

  // A program that stops reading its input must not end the machine by SIGPIPE.
  struct sigaction ignorePipe {
  }, savedPipe{};
  ignorePipe.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignorePipe, &savedPipe);

  using Steady = std::chrono::steady_clock;
  const auto interval = std::chrono::milliseconds(PresentIntervalMs);
  // Set one interval back so that the first output is shown at once.
  auto lastPresent = Steady::now() - interval;
  bool unshown = false;
  std::string toProgram;  // typed bytes and the emulator's replies, waiting for the pty
  std::size_t inputPos = 0;
  bool rawOpen = rawFd >= 0;
  bool masterOpen = true;
  std::string buffer(1 << 16, '\0');

  auto present = [&] {
    if (auto visible = screen.CursorVisible()) video_.SetCursorVisible(*visible);
    host_.Present(video_, std::nullopt);
    lastPresent = Steady::now();
    unshown = false;
  };
  // Reads what the pty holds, up to a few buffers at a time so that typing stays responsive.
  auto readMaster = [&](bool draining) {
    // While the program runs, four full buffers of 64 KiB are the limit per round; draining goes
    // on until the terminal is empty or closed.
    for (int round = 0; round < (draining ? 1 << 30 : 4); ++round) {
      ssize_t n = read(master, buffer.data(), buffer.size());
      if (n > 0) {
        screen.Feed(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      // EIO: every holder of the slave side closed it; anything written before is read.
      if (n == 0 || (n < 0 && errno != EAGAIN)) masterOpen = false;
      break;
    }
    if (screen.Flush()) unshown = true;
    // Replies to the program's terminal queries join the typed bytes and leave by the same write.
    toProgram += screen.TakeReplies();
  };
  auto readOutput = [&] {
    for (;;) {
      ssize_t n = read(outPipe[0], buffer.data(), buffer.size());
      if (n > 0) {
        request.output->append(buffer.data(), static_cast<std::size_t>(n));
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n == 0 || errno != EAGAIN) CloseFd(outPipe[0]);
      break;
    }
  };

  int status = 0;
  bool exited = false;
  while (!exited) {
    pollfd fds[5];
    int count = 0;
    int masterSlot = -1, rawSlot = -1, inSlot = -1, outSlot = -1, pidSlot = -1;
    // A closed terminal is left out of the poll set, since its hang-up would wake every poll at
    // once.
    if (masterOpen) {
      masterSlot = count;
      fds[count++] = {master, static_cast<short>(POLLIN | (toProgram.empty() ? 0 : POLLOUT)), 0};
    }
    if (rawOpen) {
      rawSlot = count;
      fds[count++] = {rawFd, POLLIN, 0};
    }
    if (inPipe[1] >= 0) {
      inSlot = count;
      fds[count++] = {inPipe[1], POLLOUT, 0};
    }
    if (outPipe[0] >= 0) {
      outSlot = count;
      fds[count++] = {outPipe[0], POLLIN, 0};
    }
    if (pidFd >= 0) {
      pidSlot = count;
      fds[count++] = {pidFd, POLLIN, 0};
    }
    // -1 waits without limit. With output still unshown, the wait ends when the next picture is
    // due.
    int timeout = -1;
    if (unshown) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(lastPresent + interval -
                                                                        Steady::now());
      timeout = static_cast<int>(std::max<long>(0, left.count()));
    }
    if (pidFd < 0 && (timeout < 0 || timeout > 50)) timeout = 50;  // no pidfd: look now and then
    // After an interrupted poll the revents fields are still 0 from their setup, so the checks
    // below find no descriptor ready.
    if (poll(fds, static_cast<nfds_t>(count), timeout) < 0 && errno != EINTR) break;

    if (masterSlot >= 0 && (fds[masterSlot].revents & (POLLIN | POLLHUP | POLLERR)))
      readMaster(false);
    if (masterSlot >= 0 && masterOpen && (fds[masterSlot].revents & POLLOUT) &&
        !toProgram.empty()) {
      ssize_t n = write(master, toProgram.data(), toProgram.size());
      // A write may take only part of the buffer; the rest stays and asks for POLLOUT in the next
      // round.
      if (n > 0) toProgram.erase(0, static_cast<std::size_t>(n));
    }
    if (rawSlot >= 0 && (fds[rawSlot].revents & (POLLIN | POLLHUP | POLLERR))) {
      char keys[256];
      ssize_t n = read(rawFd, keys, sizeof keys);
      if (n > 0)
        toProgram += PlainTerminalInput(std::string_view(keys, static_cast<std::size_t>(n)));
      else if (n == 0 || (errno != EAGAIN && errno != EINTR))
        rawOpen = false;
    }
    if (inSlot >= 0 && (fds[inSlot].revents & (POLLOUT | POLLERR | POLLHUP))) {
      const std::string& text = *request.input;
      ssize_t n = write(inPipe[1], text.data() + inputPos, text.size() - inputPos);
      if (n > 0) inputPos += static_cast<std::size_t>(n);
      // Closing the pipe is what tells the program its input has ended. Empty input closes it on
      // the first pass, and a program that has stopped reading closes it through the write error.
      if ((n < 0 && errno != EAGAIN && errno != EINTR) || inputPos >= text.size())
        CloseFd(inPipe[1]);
    }
    if (outSlot >= 0 && (fds[outSlot].revents & (POLLIN | POLLHUP | POLLERR))) readOutput();
    if (pidSlot >= 0 ? (fds[pidSlot].revents & POLLIN) != 0 : true) {
      // The pidfd turns readable when the program ends, so this wait returns promptly. Without
      // one, WNOHANG keeps the check from blocking the loop.
      if (waitpid(pid, &status, pidFd >= 0 ? 0 : WNOHANG) == pid) exited = true;
    }
    if (unshown && Steady::now() - lastPresent >= interval) present();
  }
  // Reached after a failed poll: the program is still waited for, so that `status` is valid and no
  // zombie remains.
  if (!exited) waitpid(pid, &status, 0);

  // What the program wrote last is still in the pty (and the pipe): read it all. Once every
  // holder of the slave side has closed it, the reads end in EIO; a process the program left
  // behind holding it only gets until its output pauses.
  while (masterOpen) {
    pollfd fd{master, POLLIN, 0};
    // Twenty milliseconds of silence end the drain, so a background process holding the terminal
    // cannot keep the machine waiting.
    if (poll(&fd, 1, 20) <= 0) break;
    readMaster(true);
  }
  if (outPipe[0] >= 0) readOutput();
  CloseFd(outPipe[0]);
  CloseFd(inPipe[1]);
  CloseFd(pidFd);
  close(master);
  sigaction(SIGPIPE, &savedPipe, nullptr);

  screen.Flush();
  video_.SetCursorVisible(cursorWasVisible);
  host_.Present(video_, std::nullopt);
  host_.SetKeyboardModes(true);

  // Follows the shell's convention for a program ended by a signal: SIGKILL, 9, gives 137.
  if (WIFSIGNALED(status)) return std::min(128 + WTERMSIG(status), 255);
  return WEXITSTATUS(status);
}

}  // namespace machine
