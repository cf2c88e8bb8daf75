// Where an archive entry lands and which folders installing it creates,
// worked out on the texts alone, the way Windows resolves a full path.
#pragma once
#include <string>
#include <vector>

namespace norbeck {

struct EntryPlan {
  std::wstring destination;          // target + resolved name, below the target
  std::vector<std::wstring> folders;  // to create, in order, each below the target
};

// `target` is a full path (a drive "X:\" or "\\server\share\" root) ending in
// a backslash; `name` is the entry's name as the archive stores it. "/" and
// "\" both separate, runs of them count as one, "." parts vanish and ".."
// removes the part before it (never the root). Returns false, and the entry
// is skipped, when the name holds a colon, a device name or a part that
// Windows would change (one that ends in a dot or a space, other than "."
// and ".."), or when it does not resolve strictly below the target.
//
// The folders are those of the name as written, each resolved, up to its
// last separator, keeping only the ones strictly below the target: so
// "sub/../a.txt" still creates "sub", while "../x/../Cura/b.txt" into a
// target "...\Cura\" creates nothing beside the target.
bool PlanEntry(const std::wstring& target, const std::wstring& name, EntryPlan* plan);

}  // namespace norbeck
