// Text rules on archive entry names, free of any platform call.
#pragma once
#include <string>

namespace norbeck {

// A colon would name a drive or an alternate data stream.
bool EntryNameHasColon(const std::wstring& name);

// True when any part between "/" or "\" is a DOS device name (CON, PRN, AUX,
// NUL, COM1-9, LPT1-9), with or without an extension: Windows opens the
// device instead of a file of that name.
bool EntryNameHasDeviceName(const std::wstring& name);

// True when a part is "." or "..": the name needs resolving before its
// folders can be known.
bool EntryNameHasDotPart(const std::wstring& name);

}  // namespace norbeck
