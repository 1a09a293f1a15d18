/*
 * Builds a machine, either fresh from the configuration or from a saved state, and runs the
 * programs its interpreter asks for. Boot and Resume share the private constructor, which ties the
 * DOS console and the program runner to the interpreter. RunProgram sends a request to the
 * pseudo-terminal runner or to RunOwnProgram, which stores the machine in a state file, starts a
 * child process on the terminal and reads the file back when the child ends. Between those two
 * points the file, not this object, carries the machine's current state.
 */
#include "machine/Boot.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "machine/Cp437.h"

namespace machine {
namespace {

namespace fs = std::filesystem;

// Makes `link` a symbolic link to `target` unless it already is one, or unless the user has
// put a file of their own there.
void EnsureLink(const fs::path& link, const fs::path& target) {
  std::error_code ec;
  // Without a target nothing is created, so no dangling link appears when the program is not
  // installed there.
  if (!fs::exists(target, ec)) return;
  // symlink_status looks at the link itself and does not follow it, so a link whose target has
  // gone is still recognised and replaced.
  auto status = fs::symlink_status(link, ec);
  if (!ec && fs::is_symlink(status)) {
    if (fs::read_symlink(link, ec) == target) return;
    fs::remove(link, ec);
  } else if (!ec && fs::exists(status)) {
    return;
  }
  fs::create_symlink(target, link, ec);
}

}  // namespace

// Empty when the link cannot be read, which PrepareProgramDirectory takes as "no programs to
// link".
std::string BootedMachine::InstalledDir() {
  std::error_code ec;
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  return self.parent_path().string();
}

// The initializers read config_, not the parameter, which has been moved from by then. The
// callbacks set below capture this, so the object must stay at one address; Boot and Resume
// therefore hand it out on the heap.
BootedMachine::BootedMachine(Host& host, MachineConfig config, DosOptions dosOptions)
    : host_(host),
      config_(std::move(config)),
      pc_(host, config_.sound),
      dos_(std::make_unique<Dos>(config_, dosOptions)),
      console_(pc_) {
  shell_ = std::make_unique<CommandInterpreter>(*dos_, pc_.Video(), console_);
  dos_->SetConsole([this](std::string_view text) { shell_->Write(text); });
  hostPrograms_ = std::make_unique<HostProgramRunner>(*dos_, pc_.Video(), host_);
  shell_->SetProgramRunner([this](const ProgramRequest& request) { return RunProgram(request); });
}

// Removes only a file this object created. A path that came from MachineStatePath belongs to the
// process that set it up.
BootedMachine::~BootedMachine() {
  if (!ownStatePath_.empty()) RemoveMachineStatePath(ownStatePath_);
}

void BootedMachine::PrepareProgramDirectory(const std::string& installDir) {
  std::error_code ec;
  fs::create_directories(config_.programDir, ec);
  if (installDir.empty()) return;
  // The machine's own programs under their DOS names, in lower case as the machine creates
  // names on the host.
  EnsureLink(fs::path(config_.programDir) / "taviro.exe", fs::path(installDir) / "taviro");
}

std::unique_ptr<BootedMachine> BootedMachine::Boot(Host& host, const BootOptions& options,
                                                   std::string& error) {
  ConfigResult loaded = LoadMachineConfig(options.overrides, options.environment);
  if (!loaded.config) {
    error = loaded.error;
    return nullptr;
  }
  // The constructor is private, so make_unique cannot reach it.
  std::unique_ptr<BootedMachine> booted(
      new BootedMachine(host, std::move(*loaded.config), options.dos));
  // The order counts: the programs are linked and the start directory entered before AUTOEXEC.BAT
  // runs, since its lines may depend on both.
  booted->PrepareProgramDirectory(options.installDir);
  booted->dos_->EnterHostDirectory(options.environment.currentDirectory);
  if (options.runAutoexec) booted->RunAutoexec();
  return booted;
}

void BootedMachine::RunAutoexec() {
  std::uint8_t attributes = 0;
  if (dos_->GetAttributes("C:\\AUTOEXEC.BAT", attributes) == 0)
    shell_->RunBatch("C:\\AUTOEXEC.BAT", {});
}

std::unique_ptr<BootedMachine> BootedMachine::Resume(Host& host, const MachineState& state,
                                                     std::string& error, DosOptions dosOptions) {
  // The configuration comes from the text inside the state and no overrides are given, so the
  // resumed machine has the drives of the one that saved it.
  ConfigResult loaded = LoadMachineConfigText(state.config, "the machine state", {},
                                              ConfigEnvironment::FromProcess());
  if (!loaded.config) {
    error = loaded.error;
    return nullptr;
  }
  std::unique_ptr<BootedMachine> booted(
      new BootedMachine(host, std::move(*loaded.config), dosOptions));
  booted->RestoreState(state);
  return booted;
}

MachineState BootedMachine::SaveState() {
  MachineState state;
  state.TakeScreen(pc_.PeekVideo());
  state.typeAhead = pc_.TypeAheadKeys();
  state.dos = dos_->SaveState();
  state.config = config_.ToIni();
  return state;
}

void BootedMachine::RestoreState(const MachineState& state) {
  state.PutScreen(pc_.Video());
  pc_.SetTypeAheadKeys(state.typeAhead);
  dos_->RestoreState(state.dos);
}

// The whole path is compared, in capitals: c:\taviro\taviro.exe matches, while a TAVIRO.EXE in
// another directory runs in the pseudo-terminal like any other program.
bool BootedMachine::IsOwnProgram(std::string_view dosPath) {
  std::string path = Cp437UpperString(dosPath);
  for (const char* name :
       {"C:\\TAVIRO\\TAVIRO.EXE", "C:\\TAVIRO\\ZUMRA.EXE", "C:\\TAVIRO\\BELMO2.EXE"})
    if (path == name) return true;
  return false;
}

int BootedMachine::RunProgram(const ProgramRequest& request) {
  if (!request.hostCommand && IsOwnProgram(request.dosPath)) return RunOwnProgram(request);
  return hostPrograms_->Run(request);
}

int BootedMachine::RunOwnProgram(const ProgramRequest& request) {
  std::string hostPath;
  if (dos_->ToHostPath(request.dosPath, hostPath) != 0 || access(hostPath.c_str(), X_OK) != 0)
    return ProgramResult::NotFound;
  std::string statePath;
  // A state path that already exists for this run is used again. Otherwise one is made at the
  // first such program and kept for later ones until the destructor.
  if (auto path = MachineStatePath()) {
    statePath = *path;
  } else {
    if (ownStatePath_.empty()) ownStatePath_ = CreateMachineStatePath();
    statePath = ownStatePath_;
  }
  std::string workDir;
  std::string current;
  if (dos_->GetCurrentDirectory(dos_->CurrentDrive(), current) == 0)
    dos_->ToHostPath(current, workDir);

  pc_.Present();
  // Checked before the fork: without the stored state the child would have no machine to resume.
  if (!SaveState().Store(statePath)) {
    shell_->WriteLine("Cannot hand the machine over: " + statePath + " cannot be written");
    return ProgramResult::AbortBatch;
  }
  std::vector<std::string> args = SplitHostArguments(request.arguments);
  args.insert(args.begin(), hostPath);
  // execv wants a null-terminated array of pointers. These point into the strings of args, so args
  // must not change after this loop.
  std::vector<char*> argv;
  for (auto& arg : args)
    argv.push_back(arg.data());
  argv.push_back(nullptr);

  // The terminal is given up before the fork and taken back only after the wait, so parent and
  // child do not use it together.
  host_.HandOver();
  pid_t pid = fork();
  if (pid == 0) {
    // Ignored signals stay ignored across execv, so the child puts the defaults back first.
    for (int sig : {SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGWINCH})
      signal(sig, SIG_DFL);
    if (!workDir.empty() && chdir(workDir.c_str()) != 0) {
      // The program starts where it can; the machine state says the DOS directory.
    }
    execv(hostPath.c_str(), argv.data());
    // Reached only when execv fails. _exit skips the exit handlers and stream buffers copied from
    // the parent, which would otherwise run or be written twice. The parent sees 127 as an
    // ordinary exit status.
    _exit(127);
  }
  int status = 0;
  // A signal such as a window resize can interrupt the wait, which is then repeated. After a
  // failed fork there is no child, and the wait is skipped.
  if (pid > 0)
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  host_.TakeBack();
  // Also done when the child was killed: if it had not saved anything, the file still holds the
  // state stored before the fork. If the file cannot be loaded, the machine stays as it was.
  if (auto state = MachineState::Load(statePath)) RestoreState(*state);

  std::string name = std::filesystem::path(Cp437ToUtf8(request.dosPath)).filename().string();
  // pid is tested first because status says nothing when no child was started.
  if (pid < 0 || WIFSIGNALED(status)) {
    std::string why = pid < 0
                          ? std::string("it could not be started")
                          : std::string("it ended by signal ") + std::to_string(WTERMSIG(status)) +
                                " (" + strsignal(WTERMSIG(status)) + ")";
    shell_->WriteLine(Cp437UpperString(name) + " failed: " + why + ". The batch file ends here.");
    return ProgramResult::AbortBatch;
  }
  return WEXITSTATUS(status);
}

}  // namespace machine
