// Entry names of an update package: whatever is accepted lands strictly
// below the target folder, and so does every folder created for it. The
// reference is a model of Windows' own resolution of a full path, worked on
// the text as the system does: "/" read as "\", runs of separators as one,
// "." dropped, ".." stepping back but never past the root, a trailing dot of
// a folder part dropped and trailing dots and spaces of the last part dropped.
#include <string>
#include <vector>

#include "entry_path.h"
#include "entry_rules.h"
#include "fuzz_support.h"

namespace {

bool Sep(wchar_t c) { return c == L'\\' || c == L'/'; }

std::wstring Resolve(const std::wstring& full, size_t rootLength) {
  std::wstring out = full.substr(0, rootLength);
  size_t i = rootLength;
  while (i < full.size()) {
    size_t j = i;
    while (j < full.size() && !Sep(full[j])) ++j;
    std::wstring seg = full.substr(i, j - i);
    const bool folder = j < full.size();
    if (seg == L"..") {
      if (out.size() > rootLength) {
        out.pop_back();
        while (out.size() > rootLength && out.back() != L'\\') out.pop_back();
      }
    } else if (!seg.empty() && seg != L".") {
      if (!folder) {
        while (!seg.empty() && (seg.back() == L'.' || seg.back() == L' ')) seg.pop_back();
      } else if (seg.size() >= 2 && seg.back() == L'.' && seg[seg.size() - 2] != L'.') {
        seg.pop_back();
      }
      out += seg;
      if (folder) out += L'\\';
    }
    i = j + 1;
  }
  return out;
}

wchar_t Upper(wchar_t c) { return c >= L'a' && c <= L'z' ? c - 32 : c; }

// Strictly below, as the file system sees it: letter case does not count.
bool BelowIgnoringCase(const std::wstring& target, const std::wstring& path) {
  if (path.size() <= target.size()) return false;
  for (size_t i = 0; i < target.size(); ++i)
    if (Upper(path[i]) != Upper(target[i])) return false;
  return true;
}

bool BelowExactly(const std::wstring& target, const std::wstring& path) {
  return path.size() > target.size() && path.compare(0, target.size(), target) == 0;
}

bool PartsLookPlain(const std::wstring& name) {
  std::wstring part;
  for (size_t i = 0; i <= name.size(); ++i) {
    if (i == name.size() || Sep(name[i])) {
      if (!part.empty() && part != L"." && part != L".." &&
          (part.back() == L'.' || part.back() == L' '))
        return false;
      part.clear();
    } else {
      part += name[i];
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input in(data, size);
  static const struct {
    const wchar_t* path;
    size_t root;
  } kTargets[] = {
      {L"C:\\Tools\\Cura\\", 3},
      {L"\\\\srv\\share\\Cura\\", 12},
      {L"C:\\", 3},
      {L"D:\\a\\b\\c\\", 3},
  };
  const auto& target = kTargets[in.Byte() % 4];
  const std::wstring name = in.WideText();

  norbeck::EntryPlan plan;
  const bool accepted = norbeck::PlanEntry(target.path, name, &plan);
  const std::wstring resolved = Resolve(target.path + name, target.root);

  // The folders of the name as written, resolved, that lie below the target.
  std::vector<std::wstring> folders;
  for (size_t i = 0; i < name.size(); ++i) {
    if (!Sep(name[i])) continue;
    const std::wstring folder = Resolve(target.path + name.substr(0, i + 1), target.root);
    if (BelowExactly(target.path, folder) && (folders.empty() || folders.back() != folder))
      folders.push_back(folder);
  }

  if (accepted) {
    FUZZ_CHECK(!norbeck::EntryNameHasColon(name) && !norbeck::EntryNameHasDeviceName(name));
    FUZZ_CHECK(BelowIgnoringCase(target.path, plan.destination));
    std::wstring want = resolved;
    if (!want.empty() && want.back() == L'\\') want.pop_back();
    FUZZ_CHECK(plan.destination == want);
    for (const auto& f : plan.folders) {
      FUZZ_CHECK(BelowIgnoringCase(target.path, f));
      FUZZ_CHECK(f.back() == L'\\');
    }
    FUZZ_CHECK(plan.folders == folders);
  } else {
    FUZZ_CHECK(plan.folders.empty());
    // Refused only for a reason: a colon, a device, a part Windows would
    // change, or a place not below the target.
    const bool plain = !name.empty() && !norbeck::EntryNameHasColon(name) &&
                       !norbeck::EntryNameHasDeviceName(name) && PartsLookPlain(name);
    if (plain) FUZZ_CHECK(!BelowExactly(target.path, resolved));
  }
  return 0;
}
