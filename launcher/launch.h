#pragma once

namespace norbeck {

// The launcher's whole run up to, but not including, process exit.
void RunLauncher();

}  // namespace norbeck
