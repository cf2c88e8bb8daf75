#include "handoff.h"

namespace norbeck {

bool HandOffDue(const st_settings_update& update, int32_t now) {
  return update.activated == 1 && update.timestamp < now;
}

int32_t NextDueTime(int32_t now, int32_t period) {
  // Signed overflow is undefined; the unsigned sum wraps as the file expects.
  return static_cast<int32_t>(static_cast<uint32_t>(now) + static_cast<uint32_t>(period));
}

std::wstring UpdaterParameters(const std::wstring& launcherFolder, const std::wstring& apiUrl) {
  return L"-path \"" + launcherFolder + L"\" -pause 5000 -url " + apiUrl;
}

}  // namespace norbeck
