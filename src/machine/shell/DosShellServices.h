#pragma once
// The interpreter's services on the machine's DOS.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "machine/shell/ShellServices.h"

namespace machine {

class Dos;

std::unique_ptr<ShellServices> MakeDosShellServices(Dos& dos);

// The full DOS path of `path` as DOS's own name resolution gives it: the drive (the current one
// when none is named), the root, the current directory of that drive for a relative path, "."
// and ".." resolved (".." of a root is the root), upper case, each component cut to 8.3.
// `currentDirectory` gives a drive's current directory as "\" or "\DIR".
int ResolveDosPath(std::string_view path, int currentDrive,
                   const std::function<int(int, std::string&)>& currentDirectory,
                   std::string& full);

}  // namespace machine
