#pragma once
#include <string>
#include <vector>

namespace norbeck {

struct TargetProgram {
  std::wstring executableName;
  std::wstring localDataFolderName;
  std::wstring roamingDataFolderName;
};

// Searched in this order; the first present executable wins.
inline std::vector<TargetProgram> TargetProgramTable() {
  return {{L"Ultimaker-Cura.exe", L"cura", L"cura"}, {L"Cura.exe", L"cura", L"cura"}};
}

}  // namespace norbeck
