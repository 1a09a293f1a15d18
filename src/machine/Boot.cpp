#include "machine/Boot.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

namespace machine {
namespace {

namespace fs = std::filesystem;

// Makes `link` a symbolic link to `target` unless it already is one, or unless the user has
// put a file of their own there.
void EnsureLink(const fs::path& link, const fs::path& target) {
  std::error_code ec;
  if (!fs::exists(target, ec)) return;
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

std::string BootedMachine::InstalledDir() {
  std::error_code ec;
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  return self.parent_path().string();
}

BootedMachine::BootedMachine(Host& host, MachineConfig config, DosOptions dosOptions)
    : config_(std::move(config)),
      pc_(host, config_.sound),
      dos_(std::make_unique<Dos>(config_, dosOptions)),
      console_(pc_) {
  shell_ = std::make_unique<CommandInterpreter>(*dos_, pc_.Video(), console_);
  dos_->SetConsole([this](std::string_view text) { shell_->Write(text); });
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
  std::unique_ptr<BootedMachine> booted(
      new BootedMachine(host, std::move(*loaded.config), options.dos));
  booted->PrepareProgramDirectory(options.installDir);
  booted->dos_->EnterHostDirectory(options.environment.currentDirectory);
  if (options.runAutoexec) {
    std::uint8_t attributes = 0;
    if (booted->dos_->GetAttributes("C:\\AUTOEXEC.BAT", attributes) == 0)
      booted->shell_->RunBatch("C:\\AUTOEXEC.BAT", {});
  }
  return booted;
}

}  // namespace machine
