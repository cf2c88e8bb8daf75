#pragma once
#include <string>

namespace norbeck {

// The updater's single pass; the caller ends the process with exit code 0.
void UpdaterMain();

}  // namespace norbeck
