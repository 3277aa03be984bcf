// Owners of the system handles the window layer creates: each frees its handle
// exactly once, on the path out of any scope, an exception's included.
#pragma once

#include <windows.h>

#include <utility>

namespace lorvex::ui {

// Owns one handle; Free releases it. Moves, never copies.
template <class Handle, class Free>
class UniqueHandle {
 public:
  UniqueHandle() noexcept = default;
  explicit UniqueHandle(Handle handle) noexcept : handle_(handle) {}
  ~UniqueHandle() noexcept { Reset(); }
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;
  UniqueHandle(UniqueHandle&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
  UniqueHandle& operator=(UniqueHandle&& other) noexcept {
    if (this != &other) {
      Reset();
      handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
  }

  Handle Get() const noexcept { return handle_; }
  // For a handle the system freed on its own (it told us so).
  void Forget() noexcept { handle_ = nullptr; }
  void Reset() noexcept {
    if (handle_) Free{}(handle_);
    handle_ = nullptr;
  }

 private:
  Handle handle_ = nullptr;
};

// Child windows die with their parent, so a window the system has already
// destroyed is left alone.
struct DestroyOwnWindow {
  void operator()(HWND window) const noexcept {
    if (IsWindow(window)) DestroyWindow(window);
  }
};
struct DeleteGdiObject {
  void operator()(HGDIOBJ object) const noexcept { DeleteObject(object); }
};

// A window that this program created and must destroy.
using UniqueWindow = UniqueHandle<HWND, DestroyOwnWindow>;
using UniqueFont = UniqueHandle<HFONT, DeleteGdiObject>;

// The screen's device context, for measuring text before any window exists.
class ScreenDc {
 public:
  ScreenDc() noexcept : dc_(GetDC(nullptr)) {}
  ~ScreenDc() noexcept {
    if (dc_) ReleaseDC(nullptr, dc_);
  }
  ScreenDc(const ScreenDc&) = delete;
  ScreenDc& operator=(const ScreenDc&) = delete;

  HDC Get() const noexcept { return dc_; }

 private:
  HDC dc_;
};

// An object selected into a device context for one scope; the previous one
// goes back in, so the context never keeps a font we are about to delete.
class SelectedObject {
 public:
  SelectedObject(HDC dc, HGDIOBJ object) noexcept : dc_(dc), previous_(SelectObject(dc, object)) {}
  ~SelectedObject() noexcept {
    if (previous_) SelectObject(dc_, previous_);
  }
  SelectedObject(const SelectedObject&) = delete;
  SelectedObject& operator=(const SelectedObject&) = delete;

 private:
  HDC dc_;
  HGDIOBJ previous_;
};

}  // namespace lorvex::ui
