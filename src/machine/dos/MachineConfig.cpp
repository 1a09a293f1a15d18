/*
 * Builds the machine's configuration from built-in defaults, an INI text and the command-line
 * overrides, in that order, later settings replacing earlier ones. LoadMachineConfig finds and
 * reads the text; LoadMachineConfigText sets the defaults, then lets inih pull lines from
 * Parser::Read and push keys to Parser::Handle, which share one Parser. Settings that depend on
 * others, such as a drive's kind or the printer file, are worked out after the overrides are in.
 * An error ends the load and comes back as a message in place of a configuration. ToIni writes a
 * configuration in the same format.
 */
#include "machine/dos/MachineConfig.h"

#include <ini.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>

#include "machine/Cp437.h"
#include "machine/dos/DosNames.h"

namespace machine {
namespace {

// inih strips a value after " ;" as an inline comment, and a DOS PATH is full of ";". The
// reader hands inih lines in which every ";" outside a comment line is this private byte;
// the handler turns it back.
constexpr char ProtectedSemicolon = '\x1f';

std::string Lower(std::string s) {
  for (char& c : s)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string Trim(std::string_view s) {
  auto begin = s.find_first_not_of(" \t\r\n");
  if (begin == std::string_view::npos) return {};
  auto end = s.find_last_not_of(" \t\r\n");
  return std::string(s.substr(begin, end - begin + 1));
}

// A host path as the configuration gives it: "~/" expanded, relative paths taken from `base`
// (empty: not allowed), trailing slashes dropped, and links resolved where the path exists.
std::optional<std::string> HostPath(const std::string& value, const std::string& home,
                                    const std::string& base) {
  // Only "~" and "~/..." are expanded; "~name" counts as a relative path. With a non-empty base
  // there is always a result, which is why callers that pass one dereference it unchecked.
  std::string path = value;
  if (path == "~" || path.starts_with("~/")) path = home + path.substr(1);
  if (!path.starts_with("/")) {
    if (base.empty()) return std::nullopt;
    path = base + "/" + path;
  }
  while (path.size() > 1 && path.back() == '/')
    path.pop_back();
  // realpath returns null for a path that does not exist, for instance, and the path then stays as
  // written; otherwise the string it allocated has to be freed here.
  if (char* real = realpath(path.c_str(), nullptr)) {
    path = real;
    std::free(real);
  }
  return path;
}

bool UnderAny(const std::string& path, std::initializer_list<std::string_view> roots) {
  // The character after the root must be a slash, so "/mnt/usb" is under "/mnt" and "/mntold" is
  // not.
  for (std::string_view root : roots)
    if (path == root || (path.starts_with(root) && path[root.size()] == '/')) return true;
  return false;
}

// Read checks headers against this set because inih by default calls the handler for keys, not for
// headers, and an unknown section without keys would go unnoticed.
const std::set<std::string> Sections = {"drives",  "program", "environment",
                                        "printer", "sound",   "mouse"};

// Both inih callbacks get this object as their user pointer. The string behind text must outlive
// the parse, and a non-empty error means stop: Read delivers no more lines and Entry takes no more
// keys.
struct Parser {
  // Reader state.
  const std::string* text = nullptr;
  std::size_t pos = 0;
  int line = 0;
  // Results.
  MachineConfig config;
  std::string fileName;
  std::string home;
  std::string error;
  std::set<std::string> seen;               // section.key, to refuse a key given twice
  std::array<bool, 26> typeGiven{};         // a drive's type was set, not defaulted
  std::array<int, 26> attributeLine{};      // line of a drive's label or type
  std::optional<std::string> printerValue;  // resolved once the program directory is known
  bool pathGiven = false;

  // Keeps the first message only, with the line current at that moment, and returns false so that
  // an entry method can return the call itself.
  bool Fail(const std::string& what) {
    if (error.empty()) error = fileName + ":" + std::to_string(line) + ": " + what;
    return false;
  }

  // Works like fgets for inih: one line per call, null at the end of the text or after an error.
  // Handing over blank and comment lines too keeps inih's line count equal to line.
  static char* Read(char* buffer, int size, void* stream) {
    auto* self = static_cast<Parser*>(stream);
    const std::string& t = *self->text;
    if (self->pos >= t.size() || !self->error.empty()) return nullptr;
    std::size_t end = t.find('\n', self->pos);
    end = end == std::string::npos ? t.size() : end + 1;
    std::string lineText = t.substr(self->pos, end - self->pos);
    self->pos = end;
    ++self->line;
    // Leading blanks are dropped, so that inih never takes a line for the continuation of
    // the one before.
    std::string content = Trim(lineText);
    // The 2 is for the newline and the terminating zero: a buffer of 200 bytes takes 198
    // characters.
    if (content.size() + 2 > static_cast<std::size_t>(size)) {
      self->Fail("the line is longer than " + std::to_string(size - 2) + " characters");
      return nullptr;
    }
    // Comment lines keep their ";", since inih has to see it in front to skip them.
    bool comment = !content.empty() && (content[0] == ';' || content[0] == '#');
    if (!comment) {
      std::replace(content.begin(), content.end(), ';', ProtectedSemicolon);
      if (content.starts_with("[")) {
        auto close = content.find(']');
        std::string name =
            Lower(Trim(content.substr(1, close == std::string::npos ? 0 : close - 1)));
        if (close != std::string::npos && !Sections.contains(name))
          self->Fail("unknown section [" + content.substr(1, close - 1) + "]");
      }
    }
    content += '\n';
    std::memcpy(buffer, content.c_str(), content.size() + 1);
    return buffer;
  }

  static int Handle(void* user, const char* section, const char* name, const char* value) {
    auto* self = static_cast<Parser*>(user);
    auto restore = [](std::string s) {
      std::replace(s.begin(), s.end(), ProtectedSemicolon, ';');
      return s;
    };
    // inih expects nonzero for success. A 0 makes it record the line as an error, but by then
    // error already holds the more exact message.
    return self->Entry(Lower(section), restore(name), restore(value)) ? 1 : 0;
  }

  bool Entry(const std::string& section, const std::string& name, const std::string& value) {
    if (!error.empty()) return false;
    std::string key = Lower(name);
    // Keys compare without case, so "C.Type" and "c.type" clash; the section in front lets one key
    // stand in two sections.
    if (!seen.insert(section + "." + (section == "environment" ? Cp437UpperString(key) : key))
             .second)
      return Fail(name + " is given twice");
    if (section == "drives") return DriveEntry(name, key, value);
    if (section == "program") {
      if (key != "dir") return Fail("unknown key " + name + " in [program]");
      auto path = HostPath(value, home, "");
      if (!path) return Fail("dir must be an absolute path or start with ~/");
      config.programDir = *path;
      return true;
    }
    if (section == "environment") {
      auto cp437Name = Utf8ToCp437(name);
      auto cp437Value = Utf8ToCp437(value);
      if (!cp437Name || name.find_first_of(" \t=") != std::string::npos)
        return Fail("\"" + name + "\" is not a name for the environment");
      if (!cp437Value) return Fail(name + " holds a character code page 437 lacks");
      std::string upper = Cp437UpperString(*cp437Name);
      // Set even for an empty value: "PATH =" stores no variable but still keeps the default PATH
      // from being added.
      if (upper == "PATH") pathGiven = true;
      if (!cp437Value->empty()) config.environment.emplace_back(upper, *cp437Value);
      return true;
    }
    if (section == "printer") {
      if (key != "output") return Fail("unknown key " + name + " in [printer]");
      if (!(value.starts_with("file:") && value.size() > 5) &&
          !(value.starts_with("command:") && !Trim(value.substr(8)).empty()))
        return Fail("output must be file:PATH or command:COMMAND");
      printerValue = value;
      return true;
    }
    if (section == "sound") {
      if (key != "mode") return Fail("unknown key " + name + " in [sound]");
      std::string mode = Lower(value);
      if (mode != "bell" && mode != "off") return Fail("mode must be bell or off");
      config.sound = mode == "bell" ? SoundMode::Bell : SoundMode::Off;
      return true;
    }
    if (section == "mouse") {
      if (key != "enabled") return Fail("unknown key " + name + " in [mouse]");
      std::string answer = Lower(value);
      if (answer != "yes" && answer != "no") return Fail("enabled must be yes or no");
      config.mouseEnabled = answer == "yes";
      return true;
    }
    return Fail(section.empty() ? name + " comes before any [section]"
                                : "unknown section [" + section + "]");
  }

  bool DriveEntry(const std::string& name, const std::string& key, const std::string& value) {
    char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(key[0])));
    if (letter < 'A' || letter > 'Z' || (key.size() > 1 && key[1] != '.'))
      return Fail(name + " is not a drive letter A-Z");
    DriveConfig& drive = config.drives[letter - 'A'];
    // "c.label" gives drive C and the attribute "label"; a bare "c." gives an empty attribute and
    // ends as an unknown key.
    std::string attribute = key.size() > 1 ? key.substr(2) : "";
    if (attribute.empty() && key.size() == 1) {
      // An empty value unmounts the drive, which is how the defaults for C and D are taken away.
      if (value.empty()) {
        drive.hostRoot.clear();
        return true;
      }
      auto path = HostPath(value, home, "");
      if (!path)
        return Fail("drive " + std::string(1, letter) +
                    ": the directory must be an absolute path or start with ~/");
      // Only something that exists and is not a directory is refused; a path that stat cannot
      // examine is accepted.
      struct stat st {};
      if (stat(path->c_str(), &st) == 0 && !S_ISDIR(st.st_mode))
        return Fail("drive " + std::string(1, letter) + ": " + *path + " is not a directory");
      drive.hostRoot = *path;
      return true;
    }
    // Whether the drive has a directory cannot be judged yet, as it may come from a later line or
    // from --drive. The line is kept for the message.
    attributeLine[letter - 'A'] = line;
    if (attribute == "label") {
      // The limit of 11 counts code page 437 bytes, one per character, not UTF-8 bytes. Lower case
      // passes because its capital is what gets tested.
      auto label = Utf8ToCp437(value);
      if (!label || label->size() > 11 || !std::all_of(label->begin(), label->end(), [](char c) {
            auto code = Cp437Upper(static_cast<std::uint8_t>(c));
            return code == ' ' || IsDosNameChar(code);
          }))
        return Fail(
            "a label has at most 11 letters, digits and the characters DOS allows in names");
      drive.label = Trim(Cp437UpperString(*label));
      return true;
    }
    if (attribute == "type") {
      std::string type = Lower(value);
      if (type != "fixed" && type != "removable") return Fail("type must be fixed or removable");
      drive.kind = type == "fixed" ? DriveKind::Fixed : DriveKind::Removable;
      typeGiven[letter - 'A'] = true;
      return true;
    }
    return Fail("unknown key " + name + " in [drives]");
  }
};

}  // namespace

const DriveConfig& MachineConfig::Drive(char letter) const {
  // Static, so that the reference returned for a bad letter stays valid.
  static const DriveConfig None;
  letter = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
  if (letter < 'A' || letter > 'Z') return None;
  return drives[letter - 'A'];
}

int MachineConfig::DriveCount() const {
  // Gaps count: with only C and F mounted the result is 6.
  for (int i = 25; i >= 0; --i)
    if (drives[i].Mounted()) return i + 1;
  return 0;
}

std::string MachineConfig::ToIni() const {
  std::ostringstream out;
  out << "[drives]\n";
  for (int i = 0; i < 26; ++i) {
    const DriveConfig& d = drives[i];
    char letter = static_cast<char>('A' + i);
    if (!d.Mounted()) {
      // C and D are mounted by default, so an unmounted one must be written as an empty key, or
      // loading the text would mount it again.
      if (letter == 'C' || letter == 'D') out << letter << " =\n";
      continue;
    }
    out << letter << " = " << d.hostRoot << "\n";
    if (!d.label.empty()) out << letter << ".label = " << Cp437ToUtf8(d.label) << "\n";
    out << letter << ".type = " << (d.kind == DriveKind::Fixed ? "fixed" : "removable") << "\n";
  }
  out << "[program]\ndir = " << programDir << "\n[environment]\n";
  bool path = false;
  for (const auto& [name, value] : environment) {
    out << Cp437ToUtf8(name) << " = " << Cp437ToUtf8(value) << "\n";
    path = path || name == "PATH";
  }
  // Without this line, loading the text would add the default PATH.
  if (!path) out << "PATH =\n";
  out << "[printer]\noutput = "
      << (printer.kind == PrinterOutput::Kind::File ? "file:" : "command:") << printer.target
      << "\n";
  out << "[sound]\nmode = " << (sound == SoundMode::Bell ? "bell" : "off") << "\n";
  out << "[mouse]\nenabled = " << (mouseEnabled ? "yes" : "no") << "\n";
  return out.str();
}

ConfigEnvironment ConfigEnvironment::FromProcess() {
  ConfigEnvironment env;
  auto get = [](const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
  };
  env.home = get("HOME");
  // HOME, then the password entry, then "/": home is never left empty, and the default paths are
  // built on it.
  if (env.home.empty())
    if (passwd* pw = getpwuid(getuid())) env.home = pw->pw_dir ? pw->pw_dir : "";
  if (env.home.empty()) env.home = "/";
  env.xdgConfigHome = get("XDG_CONFIG_HOME");
  env.xdgDataHome = get("XDG_DATA_HOME");
  if (char* cwd = getcwd(nullptr, 0)) {
    env.currentDirectory = cwd;
    std::free(cwd);
  }
  return env;
}

ConfigResult LoadMachineConfigText(const std::string& text, const std::string& name,
                                   const ConfigOverrides& overrides, const ConfigEnvironment& env) {
  Parser parser;
  parser.text = &text;
  parser.fileName = name;
  parser.home = env.home;
  MachineConfig& config = parser.config;
  config.configPath = name;
  // Index 2 is drive C and 3 is D. The defaults go in before the parse so that keys in the text
  // overwrite them.
  config.drives[2].hostRoot = HostPath(env.home, env.home, "/").value_or("/");
  config.drives[3].hostRoot = "/";
  std::string dataHome = env.xdgDataHome.empty() ? env.home + "/.local/share" : env.xdgDataHome;
  config.programDir = HostPath(dataHome + "/taviro", env.home, "/").value_or("/");

  int result = ini_parse_stream(&Parser::Read, &parser, &Parser::Handle, &parser);
  // A positive result is the line of inih's first error. With error still empty the handler had no
  // complaint, so the line itself did not parse.
  if (parser.error.empty() && result > 0) {
    parser.line = result;
    parser.Fail("not a [section] or a NAME = VALUE line");
  }
  if (!parser.error.empty()) return {std::nullopt, parser.error};

  for (const auto& [given, dir] : overrides.driveOverrides) {
    char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(given)));
    std::string option = "--drive " + std::string(1, given) + "=" + dir;
    if (letter < 'A' || letter > 'Z') return {std::nullopt, option + ": not a drive letter A-Z"};
    DriveConfig& drive = config.drives[letter - 'A'];
    if (dir.empty()) {
      drive.hostRoot.clear();
      continue;
    }
    // A relative directory is taken from the current directory here, while a drive in the text
    // must be absolute or start with "~/".
    auto path = HostPath(dir, env.home, env.currentDirectory.empty() ? "/" : env.currentDirectory);
    struct stat st {};
    if (stat(path->c_str(), &st) == 0 && !S_ISDIR(st.st_mode))
      return {std::nullopt, option + ": " + *path + " is not a directory"};
    drive.hostRoot = *path;
  }
  if (overrides.programDir) {
    if (overrides.programDir->empty())
      return {std::nullopt, "--program-dir: the directory is empty"};
    config.programDir = *HostPath(*overrides.programDir, env.home,
                                  env.currentDirectory.empty() ? "/" : env.currentDirectory);
  }

  // This has to follow the overrides: --drive may have given a labelled drive its directory or
  // taken it away, and a kind not set by a type key is guessed from the final root.
  for (int i = 0; i < 26; ++i) {
    DriveConfig& drive = config.drives[i];
    if (!drive.Mounted() && parser.attributeLine[i]) {
      // Fail reports the current line, so line goes back to where the label or type stood.
      parser.line = parser.attributeLine[i];
      parser.Fail("drive " + std::string(1, static_cast<char>('A' + i)) +
                  " has a label or type but no directory");
      return {std::nullopt, parser.error};
    }
    if (!parser.typeGiven[i])
      drive.kind = UnderAny(drive.hostRoot, {"/media", "/run/media", "/mnt"}) ? DriveKind::Removable
                                                                              : DriveKind::Fixed;
  }
  if (!config.drives[2].Mounted())
    return {std::nullopt, name +
                              ": drive C must be mounted: the program directory is joined "
                              "into it as C:\\TAVIRO"};

  // Resolved this late because a relative file lies in the program directory, which --program-dir
  // may have changed: with "/opt/app" the default becomes "/opt/app/LPT1.PRN".
  std::string printer = parser.printerValue.value_or("file:LPT1.PRN");
  if (printer.starts_with("file:")) {
    config.printer.kind = PrinterOutput::Kind::File;
    config.printer.target = *HostPath(printer.substr(5), env.home, config.programDir);
  } else {
    config.printer.kind = PrinterOutput::Kind::Command;
    config.printer.target = Trim(printer.substr(8));
  }
  if (!parser.pathGiven)
    config.environment.insert(config.environment.begin(), {"PATH", "C:\\TAVIRO"});
  return {std::move(config), {}};
}

ConfigResult LoadMachineConfig(const ConfigOverrides& overrides, const ConfigEnvironment& env) {
  std::string path;
  if (overrides.configPath) {
    path = *overrides.configPath;
  } else {
    std::string configHome = env.xdgConfigHome.empty() ? env.home + "/.config" : env.xdgConfigHome;
    path = configHome + "/taviro/machine.conf";
  }
  std::ifstream in(path, std::ios::binary);
  std::string text;
  if (in) {
    std::ostringstream content;
    content << in.rdbuf();
    text = content.str();
  } else if (overrides.configPath || errno != ENOENT) {
    // A missing default file means every default; a file asked for must be there.
    return {std::nullopt, path + ": cannot be read: " + std::strerror(errno)};
  }
  // With a missing default file the text is empty, and the same call still sets the defaults and
  // applies the overrides. The path serves as the name in messages.
  return LoadMachineConfigText(text, path, overrides, env);
}

}  // namespace machine
