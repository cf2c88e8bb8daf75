// The only things the user ever sees of the launcher.
#pragma once
#include <string>

namespace norbeck {

struct Message {
  std::wstring text;
  unsigned type;  // MessageBoxW type flags beyond MB_OK
};

inline const wchar_t* MessageTitle() { return L"Error"; }

// 0x10 is MB_ICONERROR; kept numeric so this header needs no <windows.h>.
inline Message MessageCannotCreateFolder() {
  return {L"Can't create system directory\r\n\r\nMaybe the current folder is write protected?", 0};
}

inline Message MessageCopyFailed(const std::wstring& source) {
  return {L"Unable to copy existing folder \"" + source +
              L"\" to destination!\r\n\r\nNo free disk space?",
          0x10};
}

inline Message MessageTargetMissing(const std::wstring& missingFiles) {
  return {L"Can't find one of the files:\r\n\r\n" + missingFiles +
              L"\r\nMaybe it's not the Cura folder?",
          0x10};
}

}  // namespace norbeck
