#include <windows.h>
#include <objbase.h>

#include "launch.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  // The shell fallback of a program start runs on this thread and needs COM.
  CoInitialize(nullptr);
  norbeck::RunLauncher();
  CoUninitialize();
  ExitProcess(0);
}
