// The launcher's settings file: the update schedule, kept as a small XML file
// beside the launcher. The text rules (ParseSettings, FormatSettings) need no
// Windows; LoadSettings and SaveSettings are the thin file edge.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "launcher_paths.h"
#include "system_error.h"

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

// A settings file is three numbers; these bounds leave hand-edited files
// (comments, indentation) plenty of room while a damaged or hostile file
// cannot make the launcher build or walk anything the file decides the size
// of. Reaching either bound reads like an XML error at that point.
constexpr size_t kSettingsMaxDepth = 256;
constexpr size_t kSettingsMaxBytes = 1 << 20;

// Reads the settings while expat streams: only the first "update" element
// under the root and its three leaves are kept, and the parse ends as soon as
// that element has ended.
class SettingsReader {
 public:
  SettingsReader();
  ~SettingsReader();
  SettingsReader(const SettingsReader&) = delete;
  SettingsReader& operator=(const SettingsReader&) = delete;

  // Feeds the next piece of the file; `last` marks its end. False once
  // nothing more is wanted: the record is complete, the XML was in error or
  // a bound was reached. A well-formed file reads the same in any pieces; in
  // one with an XML error, expat hands on the text just before the error
  // only up to the end of the piece it arrived in, so the file edge feeds
  // the file in one piece.
  bool Feed(const char* data, size_t size, bool last);

  // Every member 0, then what was read. A file that yields no element at all
  // leaves the record all 0, like a root without an "update" element: a
  // damaged file keeps update checks off rather than silently turning them
  // back on.
  st_settings Record() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The whole file at once, through SettingsReader.
void ParseSettings(const std::string& bytes, st_settings& settings);

// launcherFolder + launcherBaseName + ".xml".
std::wstring SettingsPath(const LauncherPaths& paths);

// Loads the file, or writes it from the record when there is nothing to load.
// A file that cannot be read leaves the record as it was.
void LoadSettings(const std::wstring& path, st_settings& settings, SystemError* cause = nullptr);

// Writes a complete new file beside the old one and only then replaces it,
// so a failed write never leaves an empty or cut settings file. 1 or 0.
int SaveSettings(const std::wstring& path, const st_settings& settings,
                 SystemError* cause = nullptr);

}  // namespace norbeck
