#include <windows.h>

#include "launch.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  norbeck::RunLauncher();
  ExitProcess(0);
}
