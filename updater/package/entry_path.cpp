#include "entry_path.h"

#include "entry_rules.h"

namespace norbeck {

namespace {

bool IsSeparator(wchar_t c) { return c == L'/' || c == L'\\'; }

// "X:\" or "\\server\share\": the part of a full path ".." cannot leave.
size_t RootLength(const std::wstring& path) {
  if (path.size() >= 3 && path[1] == L':' && path[2] == L'\\') return 3;
  if (path.size() >= 2 && path[0] == L'\\' && path[1] == L'\\') {
    size_t server = path.find(L'\\', 2);
    if (server == std::wstring::npos || server == 2) return 0;
    size_t share = path.find(L'\\', server + 1);
    if (share == std::wstring::npos || share == server + 1) return 0;
    return share + 1;
  }
  return 0;
}

std::vector<std::wstring> Parts(const std::wstring& text) {
  std::vector<std::wstring> parts;
  std::wstring part;
  for (wchar_t c : text) {
    if (IsSeparator(c)) {
      if (!part.empty()) parts.push_back(part);
      part.clear();
    } else {
      part += c;
    }
  }
  if (!part.empty()) parts.push_back(part);
  return parts;
}

std::wstring Join(const std::wstring& root, const std::vector<std::wstring>& parts, size_t count) {
  std::wstring out = root;
  for (size_t i = 0; i < count; ++i) out += parts[i] + L"\\";
  return out;
}

}  // namespace

bool PlanEntry(const std::wstring& target, const std::wstring& name, EntryPlan* plan) {
  plan->destination.clear();
  plan->folders.clear();
  const size_t rootLength = RootLength(target);
  if (rootLength == 0 || target.back() != L'\\') return false;
  if (name.empty() || EntryNameHasColon(name) || EntryNameHasDeviceName(name)) return false;
  for (const std::wstring& part : Parts(name)) {
    if (part == L"." || part == L"..") continue;
    if (part.back() == L'.' || part.back() == L' ') return false;
  }

  const std::wstring root = target.substr(0, rootLength);
  const std::vector<std::wstring> targetParts = Parts(target.substr(rootLength));
  for (const std::wstring& part : targetParts)
    if (part == L"." || part == L"..") return false;  // not a full path
  std::vector<std::wstring> resolved = targetParts;
  // Strictly below: the target's parts, unchanged, and at least one more.
  auto below = [&](const std::vector<std::wstring>& parts) {
    if (parts.size() <= targetParts.size()) return false;
    for (size_t i = 0; i < targetParts.size(); ++i)
      if (parts[i] != targetParts[i]) return false;
    return true;
  };

  std::wstring part;
  for (size_t i = 0; i <= name.size(); ++i) {
    const bool end = i == name.size();
    if (!end && !IsSeparator(name[i])) {
      part += name[i];
      continue;
    }
    if (part == L"..") {
      if (!resolved.empty()) resolved.pop_back();
    } else if (!part.empty() && part != L".") {
      resolved.push_back(part);
    }
    part.clear();
    if (end) break;
    // A separator ends a folder of the name as written.
    if (below(resolved)) {
      const std::wstring folder = Join(root, resolved, resolved.size());
      if (plan->folders.empty() || plan->folders.back() != folder) plan->folders.push_back(folder);
    }
  }
  if (!below(resolved)) {
    plan->folders.clear();
    return false;
  }
  std::wstring destination = Join(root, resolved, resolved.size());
  // A name that ends in a separator names a folder: no trailing separator in
  // the destination itself, which is also the last folder created.
  destination.pop_back();
  plan->destination = destination;
  return true;
}

}  // namespace norbeck
