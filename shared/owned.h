// One owning type per kind of handle: it closes what it holds exactly once,
// on every path out of a function, so no early return can leak a handle or
// close one twice. Needs no Windows; the kinds are described where their
// close function is known (edge_win.h, the archive and transfer code).
#pragma once
#include <utility>

namespace norbeck {

// `Kind` provides `Handle`, `Invalid()` and `bool Close(Handle)`.
template <typename Kind>
class Owned {
 public:
  using Handle = typename Kind::Handle;

  Owned() = default;
  explicit Owned(Handle handle) : handle_(handle) {}
  ~Owned() { Reset(); }
  Owned(Owned&& other) noexcept : handle_(other.Release()) {}
  Owned& operator=(Owned&& other) noexcept {
    if (this != &other) Reset(other.Release());
    return *this;
  }
  Owned(const Owned&) = delete;
  Owned& operator=(const Owned&) = delete;

  Handle Get() const { return handle_; }
  explicit operator bool() const { return handle_ != Kind::Invalid(); }

  // Hands the handle to the caller, who closes it from now on.
  Handle Release() { return std::exchange(handle_, Kind::Invalid()); }

  void Reset(Handle handle = Kind::Invalid()) {
    if (handle_ != Kind::Invalid()) Kind::Close(handle_);
    handle_ = handle;
  }

  // Closes now and says whether the close succeeded: for a written file the
  // last bytes may fail to reach the disk only at this point.
  bool Close() {
    const Handle handle = Release();
    return handle == Kind::Invalid() || Kind::Close(handle);
  }

 private:
  Handle handle_ = Kind::Invalid();
};

}  // namespace norbeck
