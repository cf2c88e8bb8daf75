#include <windows.h>

#include "launch.h"
#include "system.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  // First of all: the launcher may lie in any folder, next to anything.
  norbeck::UseSystemDllsOnly();
  norbeck::RunLauncher();
  ExitProcess(0);
}
