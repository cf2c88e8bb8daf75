// Loads the DLL named by its argument the way an unguarded program would:
// by name, with the default search that looks in the program's folder first.
#include <windows.h>

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) return 2;
  return LoadLibraryW(argv[1]) ? 0 : 1;
}
