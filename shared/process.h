// The process's own command line and starting other programs (Win32 edge).
#pragma once
#include <string>

#include "system_error.h"

namespace norbeck {

enum class ShowMode { Normal, Hidden };

std::wstring OwnCommandLine();
int CountArguments();
std::wstring GetArgument(int index);
std::wstring JoinArguments();

// Starts a program without waiting for it: CreateProcessW, and the shell when
// that fails. An empty working folder means the caller's current folder.
// 1 when started, 0 when not (the cause is the shell's when it was tried).
int StartProgram(const std::wstring& program, const std::wstring& parameters,
                 const std::wstring& workingFolder, ShowMode mode, SystemError* cause = nullptr);

// StartProgram with CreateProcessW alone: a program that cannot be started
// so is not handed to the shell, which might open another file or ask to
// run it with more rights.
int StartProgramWithoutShell(const std::wstring& program, const std::wstring& parameters,
                             const std::wstring& workingFolder, ShowMode mode,
                             SystemError* cause = nullptr);

}  // namespace norbeck
