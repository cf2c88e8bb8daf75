// The update hand-off of the real Norbeck.exe under Wine, observed on disk
// and from the started updater's side: its image path, command line, working
// folder and show state are read from its process parameters while it
// sits in its pause.
#include <windows.h>
#include <tlhelp32.h>
#include <winternl.h>

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cstring>

#include "handoff.h"
#include "process.h"
#include "settings.h"
#include "system.h"
#include "test_support.h"

using namespace testing_support;

namespace {

// Built from the UPDATER_EXE path, so it is the same program the launcher carries and writes out,
// as seen through Wine's Z: drive.
std::wstring BuiltUpdater() { return FromUnix(UPDATER_EXE); }

// Any read failure is recorded as a test failure here, and the bytes read so far (possibly none)
// are still returned, so the later comparison also fails rather than passing on an empty match.
std::string BuiltUpdaterBytes() {
  std::string bytes;
  EXPECT_TRUE(ReadBytes(BuiltUpdater(), &bytes));
  return bytes;
}

// A hand-off scene: a temporary folder of its own, and no settings file, so
// the update check is due.
LauncherScene MakeScene(const std::wstring& name, bool withTarget = true) {
  // OwnTemp puts TMP and TEMP inside the scene, so the updater lands at s.updater() in a folder
  // only this test uses. UpdateChecksDue leaves out the settings file, so the first run finds the
  // check due.
  LauncherSceneOptions options;
  options.OwnTemp().UpdateChecksDue();
  // Without a target the run stops at the target-missing message, which the walk test needs.
  if (!withTarget) options.Targets({});
  return MakeLauncherScene(L"handoff_" + name, options);
}

norbeck::st_settings LoadFile(const std::wstring& path) {
  std::string bytes;
  EXPECT_TRUE(ReadBytes(path, &bytes));
  norbeck::st_settings s;
  // The result of ParseSettings is not checked; a file that fails to parse leaves the defaults of
  // st_settings, and the caller's field checks then fail.
  norbeck::ParseSettings(bytes, s);
  return s;
}

// The fields are set directly and then serialized, so the test can plant any schedule, including
// out-of-range activated values such as 2.
std::string SettingsBytes(int activated, int32_t period, int32_t timestamp) {
  norbeck::st_settings s;
  s.update.activated = static_cast<uint8_t>(activated);
  s.update.period = period;
  s.update.timestamp = timestamp;
  return norbeck::FormatSettings(s);
}

// ---- the started updater, seen from its own process ----------------------

struct Started {
  // Stays false when no matching updater was seen before the deadline; every other field is
  // meaningful only when it is true.
  bool found = false;
  std::wstring image, commandLine, currentDirectory;
  // 0xFFFF is a starting value that SW_HIDE (0) cannot match, so a read that never happened fails
  // the show-state check.
  DWORD windowFlags = 0, showWindow = 0xFFFF;
};

bool ReadRemote(HANDLE process, ULONG_PTR address, void* out, size_t size) {
  // A partial read counts as failure: only a count equal to size is accepted.
  SIZE_T got = 0;
  return ReadProcessMemory(process, reinterpret_cast<LPCVOID>(address), out, size, &got) &&
         got == size;
}

// Reads a UNICODE_STRING from a copied parameter block. On x64 it holds a 16-bit byte length at
// offset and a buffer pointer 8 bytes further on, after MaximumLength and padding. A length of 20
// bytes gives 10 wide characters.
std::wstring RemoteText(HANDLE process, const unsigned char* params, size_t offset) {
  USHORT length = 0;
  ULONG_PTR buffer = 0;
  std::memcpy(&length, params + offset, sizeof length);
  std::memcpy(&buffer, params + offset + 8, sizeof buffer);
  std::wstring text(length / 2, L'\0');
  // A zero length skips the remote read, so an empty string never touches the buffer pointer.
  if (length && !ReadRemote(process, buffer, &text[0], length)) return L"<unreadable>";
  return text;
}

void ReadParameters(HANDLE process, Started* out) {
  // NtQueryInformationProcess is looked up at run time in ntdll; class 0 is
  // ProcessBasicInformation, which gives the PEB address.
  typedef LONG(NTAPI * QueryFn)(HANDLE, ULONG, PVOID, ULONG, PULONG);
  auto query = reinterpret_cast<QueryFn>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryInformationProcess")));
  // ASSERT here returns only from this helper, leaving out's fields as they were;
  // ExpectStartedAsHandedOff then fails on them.
  ASSERT_NE(query, nullptr);
  PROCESS_BASIC_INFORMATION basic = {};
  ASSERT_EQ(query(process, 0, &basic, sizeof basic, nullptr), 0);
  // x64 layouts of PEB and RTL_USER_PROCESS_PARAMETERS.
  ULONG_PTR params = 0;
  // The PEB slot at 0x20 holds the pointer to the remote RTL_USER_PROCESS_PARAMETERS.
  ASSERT_TRUE(ReadRemote(process, reinterpret_cast<ULONG_PTR>(basic.PebBaseAddress) + 0x20,
                         &params, sizeof params));
  // 0xB0 bytes reach past showWindow's DWORD at 0xA8, the last field read.
  unsigned char raw[0xB0];
  ASSERT_TRUE(ReadRemote(process, params, raw, sizeof raw));
  out->currentDirectory = RemoteText(process, raw, 0x38);
  out->commandLine = RemoteText(process, raw, 0x70);
  std::memcpy(&out->windowFlags, raw + 0xA4, sizeof(DWORD));
  std::memcpy(&out->showWindow, raw + 0xA8, sizeof(DWORD));
}

// Finds an updater running from `image`, reads its start parameters and
// ends it, so that no updater outlives the test.
Started CatchUpdater(const std::wstring& image, double seconds) {
  // Polling runs in a do-while, so even a zero timeout looks at the process list once.
  Started result;
  auto deadline = std::chrono::steady_clock::now() +
                  std::chrono::milliseconds(static_cast<long long>(seconds * 1000));
  do {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32W entry = {};
    entry.dwSize = sizeof entry;
    // The loop stops at the first match, so at most one updater is read and ended per call.
    for (BOOL more = Process32FirstW(snapshot, &entry); more && !result.found;
         more = Process32NextW(snapshot, &entry)) {
      // A cheap filter on the bare executable name first; the full image path is compared only for
      // processes that pass it.
      if (_wcsicmp(entry.szExeFile, L"updater.exe") != 0) continue;
      HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ |
                                       PROCESS_TERMINATE | SYNCHRONIZE,
                                   FALSE, entry.th32ProcessID);
      // Processes that cannot be opened, for example ones that ended meanwhile, are skipped and
      // looked for again in the next poll.
      if (!process) continue;
      wchar_t path[1024];
      DWORD size = 1024;
      // The image must be exactly the scene's updater, ignoring case, so an updater from another
      // test's scene is never caught or ended.
      if (QueryFullProcessImageNameW(process, 0, path, &size) && _wcsicmp(path, image.c_str()) == 0) {
        result.found = true;
        result.image = path;
        // The parameters are read before TerminateProcess, while the updater sits in its pause and
        // its memory is still readable.
        ReadParameters(process, &result);
        TerminateProcess(process, 0);
        // The bounded wait lets the process leave the process list before the test goes on and
        // checks that nothing is running.
        WaitForSingleObject(process, 5000);
      }
      CloseHandle(process);
    }
    CloseHandle(snapshot);
    // 50 ms between polls keeps the wait bounded without spinning.
    if (!result.found) Sleep(50);
  } while (!result.found && std::chrono::steady_clock::now() < deadline);
  return result;
}

void ExpectStartedAsHandedOff(const LauncherScene& s, const Started& u) {
  ASSERT_TRUE(u.found) << "no updater running from " << Narrow(s.updater());
  // The expected head is the quoted image, the app folder quoted with its trailing backslash, the
  // fixed pause and the -url key. Only the URL after it is free.
  const std::wstring head =
      L"\"" + s.updater() + L"\" -path \"" + s.app + L"\" -pause 5000 -url ";
  ASSERT_EQ(u.commandLine.substr(0, head.size()), head) << Narrow(u.commandLine);
  const std::wstring url = u.commandLine.substr(head.size());
  // The URL goes on the command line unquoted, so a space in it would split it into further
  // arguments.
  EXPECT_EQ(url.find(L' '), std::wstring::npos) << Narrow(url);
  // Prefixing with L"" widens the narrow SITE_BASE_URL literal so it can be compared with the wide
  // command line.
  EXPECT_EQ(url.compare(0, wcslen(L"" SITE_BASE_URL), L"" SITE_BASE_URL), 0) << Narrow(url);
  EXPECT_EQ(u.currentDirectory, s.temp);
  // The show state counts only when STARTF_USESHOWWINDOW is set, so both the flag and SW_HIDE are
  // checked.
  EXPECT_TRUE(u.windowFlags & STARTF_USESHOWWINDOW);
  EXPECT_EQ(u.showWindow, static_cast<DWORD>(SW_HIDE));
}

}  // namespace

TEST(HandOff, WriteStoredImageResults) {
  // The embedded NUL and 0xFF bytes check that the write copies raw bytes and is not cut at a
  // zero.
  const std::string block = "MZ stored block \x00\x01\xFF end";
  const auto* start = reinterpret_cast<const unsigned char*>(block.data());
  const auto* end = start + block.size();
  const int32_t length = static_cast<int32_t>(block.size());
  std::wstring folder = ScratchFolder(L"write_stored_image");

  // The first write to a new name returns the byte count. The repeat with overwrite false returns
  // 0 and leaves the existing file.
  EXPECT_EQ(norbeck::WriteStoredImage(folder + L"new.exe", start, end, false), length);
  EXPECT_EQ(norbeck::WriteStoredImage(folder + L"new.exe", start, end, false), 0);

  ASSERT_TRUE(WriteBytes(folder + L"ro.exe", "a longer old file that must not leave a tail"));
  ASSERT_TRUE(SetFileAttributesW((folder + L"ro.exe").c_str(), FILE_ATTRIBUTE_READONLY));
  // With overwrite true, a read-only file longer than the block is replaced whole, as the exact
  // byte comparison below shows.
  EXPECT_EQ(norbeck::WriteStoredImage(folder + L"ro.exe", start, end, true), length);
  std::string bytes;
  ASSERT_TRUE(ReadBytes(folder + L"ro.exe", &bytes));
  EXPECT_EQ(bytes, block);

  ASSERT_TRUE(MakeFolders(folder + L"dir.exe"));
  // A folder at the path gives 0 without overwrite and -3 with it, and the folder survives either
  // way.
  EXPECT_EQ(norbeck::WriteStoredImage(folder + L"dir.exe", start, end, false), 0);
  EXPECT_EQ(norbeck::WriteStoredImage(folder + L"dir.exe", start, end, true), -3);
  EXPECT_TRUE(IsFolder(folder + L"dir.exe"));

  // An empty range (start equals end) gives -4 and creates no file.
  EXPECT_EQ(norbeck::WriteStoredImage(folder + L"empty.exe", start, start, true), -4);
  EXPECT_FALSE(Exists(folder + L"empty.exe"));

  // A file held open without delete sharing cannot be deleted.
  HANDLE held = CreateFileW((folder + L"new.exe").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  // The handle held without FILE_SHARE_DELETE keeps the name from being removed, and the call
  // reports -1.
  EXPECT_EQ(norbeck::WriteStoredImage(folder + L"new.exe", start, end, true), -1);
  CloseHandle(held);
}

BY_HANDLE_FILE_INFORMATION FileInfo(const std::wstring& path) {
  BY_HANDLE_FILE_INFORMATION info = {};
  // FILE_FLAG_OPEN_REPARSE_POINT opens a link itself, not what it points to, and full sharing
  // keeps this probe from clashing with other open handles.
  HANDLE h = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  EXPECT_NE(h, INVALID_HANDLE_VALUE) << Narrow(path);
  if (h != INVALID_HANDLE_VALUE) {
    EXPECT_TRUE(GetFileInformationByHandle(h, &info));
    CloseHandle(h);
  }
  // On failure the zeroed structure is returned, so a link count of 0 fails the callers' checks.
  return info;
}

TEST(HandOff, NamePlantedAtThePathIsNeverWrittenThrough) {
  // Another name of some other file stands where the updater goes: that
  // file keeps its bytes and its attributes, whatever the result.
  const std::string block = "MZ the new updater";
  const auto* start = reinterpret_cast<const unsigned char*>(block.data());
  const struct {
    const char* name;
    bool readOnly;
  } cases[] = {{"hard link", false}, {"hard link to a read-only file", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::wstring folder = ScratchFolder(L"planted_link");
    const std::wstring other = folder + L"precious.dat";
    const std::wstring path = folder + L"updater.exe";
    ASSERT_TRUE(WriteBytes(other, "somebody else's file"));
    if (c.readOnly) {
      ASSERT_TRUE(SetFileAttributesW(other.c_str(), FILE_ATTRIBUTE_READONLY));
    }
    const DWORD attributesBefore = GetFileAttributesW(other.c_str());
    // The updater's name is made a second hard link to the other file, so writing through it would
    // change that file.
    ASSERT_TRUE(CreateHardLinkW(path.c_str(), other.c_str(), nullptr));

    const int32_t result =
        norbeck::WriteStoredImage(path, start, start + block.size(), true);

    std::string otherBytes;
    ASSERT_TRUE(ReadBytes(other, &otherBytes));
    EXPECT_EQ(otherBytes, "somebody else's file");
    EXPECT_EQ(GetFileAttributesW(other.c_str()), attributesBefore);
    // Either outcome is accepted, but a success must leave two separate files, each with one link.
    if (result > 0) {
      // Written as a file of its own.
      std::string written;
      ASSERT_TRUE(ReadBytes(path, &written));
      EXPECT_EQ(written, block);
      EXPECT_EQ(FileInfo(path).nNumberOfLinks, 1u);
      EXPECT_EQ(FileInfo(other).nNumberOfLinks, 1u);
    } else {
      // The name could not be removed without touching the other file.
      EXPECT_EQ(result, -1);
    }
    // Clears read-only so the next case's ScratchFolder can remove the folder.
    SetFileAttributesW(other.c_str(), FILE_ATTRIBUTE_NORMAL);
  }
}

TEST(HandOff, HeldImageCannotBeChangedUntilReleased) {
  const std::string block = "MZ held image \x01\xFF end";
  const auto* start = reinterpret_cast<const unsigned char*>(block.data());
  const std::wstring folder = ScratchFolder(L"held_image");
  const std::wstring path = folder + L"updater.exe";
  ASSERT_TRUE(WriteBytes(path, "an old updater"));
  void* held = nullptr;
  // On success the call returns the byte count and a handle through held that keeps the file
  // locked.
  ASSERT_EQ(norbeck::WriteAndHoldStoredImage(path, start, start + block.size(), true, &held),
            static_cast<int32_t>(block.size()));
  ASSERT_NE(held, nullptr);

  // Readers are welcome: starting the program reads it.
  std::string bytes;
  EXPECT_TRUE(ReadBytes(path, &bytes));
  EXPECT_EQ(bytes, block);
  // Nobody may write, rename or delete it.
  const DWORD shareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  HANDLE writer = CreateFileW(path.c_str(), GENERIC_WRITE, shareAll, nullptr, OPEN_EXISTING, 0,
                              nullptr);
  EXPECT_EQ(writer, INVALID_HANDLE_VALUE);
  if (writer != INVALID_HANDLE_VALUE) CloseHandle(writer);
  HANDLE deleter = CreateFileW(path.c_str(), DELETE, shareAll, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_EQ(deleter, INVALID_HANDLE_VALUE);
  if (deleter != INVALID_HANDLE_VALUE) CloseHandle(deleter);
  EXPECT_FALSE(DeleteFileW(path.c_str()));
  EXPECT_FALSE(MoveFileW(path.c_str(), (folder + L"moved.exe").c_str()));
  EXPECT_FALSE(WriteBytes(path, "swapped"));

  // Closing the held handle is the only release; after it the file can be renamed and still holds
  // the written bytes.
  CloseHandle(static_cast<HANDLE>(held));
  EXPECT_TRUE(MoveFileW(path.c_str(), (folder + L"moved.exe").c_str()));
  ASSERT_TRUE(ReadBytes(folder + L"moved.exe", &bytes));
  EXPECT_EQ(bytes, block);

  // Every failing result leaves no handle behind.
  ASSERT_TRUE(MakeFolders(folder + L"dir.exe"));
  // A non-null start value shows that a failing call writes nullptr back rather than leaving held
  // untouched.
  held = reinterpret_cast<void*>(1);
  EXPECT_EQ(norbeck::WriteAndHoldStoredImage(folder + L"dir.exe", start, start + block.size(),
                                             true, &held),
            -3);
  EXPECT_EQ(held, nullptr);
}

TEST(HandOff, StartWithoutShellRefusesWhatOnlyTheShellWouldOpen) {
  // A document: CreateProcessW cannot start it, the shell would open it.
  const std::wstring folder = ScratchFolder(L"start_without_shell");
  ASSERT_TRUE(WriteBytes(folder + L"notes.txt", "not a program"));
  // 0 is the result for a file that CreateProcessW cannot run.
  EXPECT_EQ(norbeck::StartProgramWithoutShell(folder + L"notes.txt", L"", folder,
                                              norbeck::ShowMode::Hidden),
            0);
}

TEST(HandOff, DueScheduleWritesStartsAndMovesTheDueTime) {
  const struct {
    const char* name;
    const wchar_t* scratch;
    bool oldReadOnlyUpdater;  // one left in the temporary folder by an earlier hand-off
  } cases[] = {
      {"no updater there before", L"due", false},
      {"read-only old updater", L"read_only_updater", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LauncherScene s = MakeScene(c.scratch);
    if (c.oldReadOnlyUpdater) {
      ASSERT_TRUE(WriteBytes(s.updater(), "an updater from an earlier hand-off"));
      ASSERT_TRUE(SetFileAttributesW(s.updater().c_str(), FILE_ATTRIBUTE_READONLY));
    }
    // before and after bracket the run, so the saved due time must lie between them plus the
    // 432000 period.
    const int32_t before = norbeck::CurrentDateValue();
    RunResult r = s.Run(L"model.stl");
    const int32_t after = norbeck::CurrentDateValue();
    EXPECT_TRUE(r.messages.empty());
    ExpectStartedAsHandedOff(s, CatchUpdater(s.updater(), 10));

    std::string written;
    ASSERT_TRUE(ReadBytes(s.updater(), &written));
    // A plain bool check, so a mismatch does not print the whole binary.
    EXPECT_TRUE(written == BuiltUpdaterBytes()) << "updater.exe differs from the built updater";
    norbeck::st_settings saved = LoadFile(s.settings());
    EXPECT_EQ(saved.update.activated, 1);
    EXPECT_EQ(saved.update.period, 432000);
    EXPECT_GE(saved.update.timestamp, before + 432000);
    EXPECT_LE(saved.update.timestamp, after + 432000);
    TargetRecord rec;
    EXPECT_TRUE(ReadTargetRecord(s.app, &rec));

    // A second start within the period hands nothing over.
    std::string settingsBefore;
    ASSERT_TRUE(ReadBytes(s.settings(), &settingsBefore));
    // Read-only is cleared so the delete can succeed. With the file gone, its absence after the
    // second run shows nothing was written again.
    SetFileAttributesW(s.updater().c_str(), FILE_ATTRIBUTE_NORMAL);
    ASSERT_TRUE(DeleteFileW(s.updater().c_str()));
    s.Run();
    EXPECT_TRUE(ProcessesRunning(s.updater()).empty()) << "an updater was started";
    EXPECT_FALSE(Exists(s.updater()));
    std::string settingsAfter;
    ASSERT_TRUE(ReadBytes(s.settings(), &settingsAfter));
    EXPECT_EQ(settingsAfter, settingsBefore);
  }
}

TEST(HandOff, NotDueOrSwitchedOffHandsNothingOver) {
  // Taken once, so the future case is 1000 past the test's start, however long the cases take.
  const int32_t now = norbeck::CurrentDateValue();
  const struct {
    const char* name;
    std::string settings;
  } cases[] = {
      {"future", SettingsBytes(1, 432000, now + 1000)},
      {"activated_0", SettingsBytes(0, 432000, 0)},
      {"activated_2", SettingsBytes(2, 0, 0)},
      {"no_update_element", "<st_settings/>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a scratch folder named after it, so the scenes do not share files.
    LauncherScene s = MakeScene(Widen(c.name));
    ASSERT_TRUE(WriteBytes(s.settings(), c.settings));
    RunResult r = s.Run();
    EXPECT_TRUE(r.messages.empty());
    TargetRecord rec;
    EXPECT_TRUE(ReadTargetRecord(s.app, &rec));
    EXPECT_FALSE(Exists(s.updater()));
    std::string after;
    ASSERT_TRUE(ReadBytes(s.settings(), &after));
    // Byte-equal settings show that no case rewrote or moved its schedule.
    EXPECT_EQ(after, c.settings);
  }
}

TEST(HandOff, FolderNamedUpdaterExeStopsTheHandOff) {
  LauncherScene s = MakeScene(L"folder_updater");
  // A timestamp of 1000 lies before the current date value, so by HandOffDue's rule the check is
  // due.
  const std::string due = SettingsBytes(1, 432000, 1000);
  ASSERT_TRUE(WriteBytes(s.settings(), due));
  // A folder with content stands where the updater would be written.
  ASSERT_TRUE(MakeFolders(s.updater() + L"\\inside"));
  RunResult r = s.Run();
  EXPECT_TRUE(r.messages.empty());
  EXPECT_TRUE(ProcessesRunning(s.updater()).empty()) << "an updater was started";
  EXPECT_TRUE(IsFolder(s.updater() + L"\\inside"));
  std::string after;
  ASSERT_TRUE(ReadBytes(s.settings(), &after));
  // The schedule is left as it was when the updater could not be written.
  EXPECT_EQ(after, due);
}

TEST(HandOff, OnlyRunsThatReachedTheWalkHandOver) {
  {
    // buildinfo: the settings file is created, nothing is handed over.
    LauncherScene s = MakeScene(L"buildinfo");
    const int32_t before = norbeck::CurrentDateValue();
    s.Run(L"buildinfo");
    const int32_t after = norbeck::CurrentDateValue();
    EXPECT_FALSE(Exists(s.updater()));
    EXPECT_TRUE(NothingStarted(s));
    norbeck::st_settings saved = LoadFile(s.settings());
    EXPECT_EQ(saved.update.activated, 1);
    EXPECT_EQ(saved.update.period, 432000);
    // The saved time is one less than the current date value, which HandOffDue treats as already
    // due on the next run.
    EXPECT_GE(saved.update.timestamp, before - 1);
    EXPECT_LE(saved.update.timestamp, after - 1);
  }
  // Runs that end in a message: only the one that got as far as looking for
  // the target hands over.
  enum Fault { kPortableIsAFile, kRoamingFileLocked, kNoTarget };
  const struct {
    const char* name;
    Fault fault;
    bool handsOver;
  } cases[] = {
      {"cannot create folders", kPortableIsAFile, false},
      {"cannot copy", kRoamingFileLocked, false},
      {"target missing", kNoTarget, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::wstring name = Widen(c.name);
    // Spaces become underscores so the case name can serve as the scratch folder's name.
    for (auto& ch : name)
      if (ch == L' ') ch = L'_';
    // Only the target-missing case leaves the target out.
    LauncherScene s = MakeScene(name, c.fault != kNoTarget);
    const std::wstring locked = s.roaming + L"cura\\locked.cfg";
    // The default message is for the case with no target; the other two faults replace it.
    std::wstring expected = kTargetMissing;
    if (c.fault == kPortableIsAFile) {
      ASSERT_TRUE(WriteBytes(s.app + L"portable", "a file in the way"));
      expected = kCannotCreateFolders;
    } else if (c.fault == kRoamingFileLocked) {
      ASSERT_TRUE(MakeFolders(s.roaming + L"cura"));
      ASSERT_TRUE(WriteBytes(locked, "in use"));
      expected = CannotCopy(s.roaming + L"cura");
    }
    RunResult r;
    {
      // For the first and third cases locked was never written, so nothing is held, and the ASSERT
      // checks exactly that. The inner scope releases the lock right after the run.
      HeldOpen lock(locked);
      ASSERT_EQ(lock.held(), c.fault == kRoamingFileLocked);
      r = s.Run();
    }
    ASSERT_EQ(r.messages.size(), 1u);
    EXPECT_EQ(r.messages[0].text, expected);
    if (c.handsOver) {
      ExpectStartedAsHandedOff(s, CatchUpdater(s.updater(), 10));
      // Unlike ExpectStartedAsHandedOff, this checks that the written updater file is still on
      // disk after it was caught.
      EXPECT_TRUE(Exists(s.updater()));
    } else {
      EXPECT_FALSE(Exists(s.updater()));
    }
    EXPECT_TRUE(NothingStarted(s));
  }
}
