// The update hand-off: when the schedule is due, write the stored updater to
// the temporary folder, move the due time forward and start the updater.
#pragma once
#include <cstdint>
#include <string>

#include "launcher_paths.h"
#include "settings.h"
#include "system_error.h"

namespace norbeck {

// Due only while activated is exactly 1 and the due time lies strictly in
// the past.
bool HandOffDue(const st_settings_update& update, int32_t now);

// now + period as a wrapping 32-bit addition.
int32_t NextDueTime(int32_t now, int32_t period);

// "-path \"<folder>\" -pause 5000 -url <url>".
std::wstring UpdaterParameters(const std::wstring& launcherFolder, const std::wstring& apiUrl);

// Writes [start, end) to path as a new file: whatever stands at the name is
// removed first (its name only: a planted link never has the file behind it
// changed), and a name planted again before the write makes the write fail
// rather than go through it. The block's length when every byte was
// written; 0 when overwrite is off and something is there; -1 what is there
// cannot be removed; -2 the write was short (the partial file is removed);
// -3 the file cannot be created, or what is at the name after the write is
// not the file written with exactly the block; -4 no memory or an empty
// block.
int32_t WriteStoredImage(const std::wstring& path, const unsigned char* start,
                         const unsigned char* end, bool overwrite, SystemError* cause = nullptr);

// WriteStoredImage that, on success, leaves the file open in *held (a
// HANDLE) for reading only, shared for reading only: nobody can write,
// rename or delete it until the caller closes the handle, and what the
// handle holds was checked to be the file written. *held is null unless the
// result is the block's length.
int32_t WriteAndHoldStoredImage(const std::wstring& path, const unsigned char* start,
                                const unsigned char* end, bool overwrite, void** held,
                                SystemError* cause = nullptr);

void UpdateHandOff(const LauncherPaths& paths, st_settings& settings, const std::wstring& apiUrl);

}  // namespace norbeck
