// A handle closed when it goes out of scope.
#pragma once

#include <windows.h>

namespace torv {

class Handle {
 public:
  explicit Handle(HANDLE handle) : handle_(handle) {}
  ~Handle() {
    if (handle_ != nullptr) CloseHandle(handle_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  // Hands the handle on: `other` then owns none.
  Handle(Handle&& other) noexcept : handle_(other.Release()) {}
  HANDLE get() const { return handle_; }
  // Gives the handle up: the caller closes it.
  HANDLE Release() {
    const HANDLE handle = handle_;
    handle_ = nullptr;
    return handle;
  }

 private:
  HANDLE handle_;
};

}  // namespace torv
