// The one-line JSON build-info file written by the "buildinfo" command.
#pragma once
#include <string>

#include "system_error.h"

namespace norbeck {

// Writes launcherBaseName + ".build" into the current directory, replacing a
// file (also a read-only one) of that name; a folder of that name is left
// alone. Nonzero when the whole text was written.
int WriteBuildInfo(const std::wstring& launcherBaseName, SystemError* cause = nullptr);

}  // namespace norbeck
