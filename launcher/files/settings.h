// The launcher's settings file: the update schedule, kept as a small XML file
// beside the launcher. The text rules (ParseSettings, FormatSettings) need no
// Windows; LoadSettings and SaveSettings are the thin file edge.
#pragma once
#include <cstdint>
#include <string>

#include "launcher_paths.h"

namespace norbeck {

struct st_settings_update {
  uint8_t activated = 1;
  int32_t period = 432000;
  int32_t timestamp = 0;  // the launcher sets "now - 1" before loading
};

struct st_settings {
  st_settings_update update;
};

// The file's exact bytes: BOM, declaration, elements, nothing in between.
std::string FormatSettings(const st_settings& settings);

// Sets every member to 0, then takes what the bytes supply. A file that
// yields no element at all leaves the record all 0, like a root without an
// "update" element: a damaged file keeps update checks off rather than
// silently turning them back on.
void ParseSettings(const std::string& bytes, st_settings& settings);

// launcherFolder + launcherBaseName + ".xml".
std::wstring SettingsPath(const LauncherPaths& paths);

// Loads the file, or writes it from the record when there is nothing to load.
void LoadSettings(const std::wstring& path, st_settings& settings);

// Writes a complete new file beside the old one and only then replaces it,
// so a failed write never leaves an empty or cut settings file. 1 or 0.
int SaveSettings(const std::wstring& path, const st_settings& settings);

}  // namespace norbeck
