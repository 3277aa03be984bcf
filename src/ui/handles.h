// Owners of the system handles the window layer creates: each frees its handle
// exactly once, on the path out of any scope, an exception's included.
#pragma once

#include <windows.h>

#include <utility>

namespace lorvex::ui {

// A window that this program created and must destroy. Child windows die with
// their parent, so a handle the system has already destroyed is left alone.
class UniqueWindow {
 public:
  UniqueWindow() noexcept = default;
  explicit UniqueWindow(HWND handle) noexcept : handle_(handle) {}
  ~UniqueWindow() noexcept { Reset(); }
  UniqueWindow(const UniqueWindow&) = delete;
  UniqueWindow& operator=(const UniqueWindow&) = delete;
  UniqueWindow(UniqueWindow&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
  UniqueWindow& operator=(UniqueWindow&& other) noexcept {
    if (this != &other) {
      Reset();
      handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
  }

  HWND Get() const noexcept { return handle_; }
  // For a window the system destroyed on its own (it told us so).
  void Forget() noexcept { handle_ = nullptr; }
  void Reset() noexcept {
    if (handle_ && IsWindow(handle_)) DestroyWindow(handle_);
    handle_ = nullptr;
  }

 private:
  HWND handle_ = nullptr;
};

class UniqueFont {
 public:
  UniqueFont() noexcept = default;
  explicit UniqueFont(HFONT handle) noexcept : handle_(handle) {}
  ~UniqueFont() noexcept {
    if (handle_) DeleteObject(handle_);
  }
  UniqueFont(const UniqueFont&) = delete;
  UniqueFont& operator=(const UniqueFont&) = delete;
  UniqueFont(UniqueFont&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
  UniqueFont& operator=(UniqueFont&& other) noexcept {
    if (this != &other) {
      if (handle_) DeleteObject(handle_);
      handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
  }

  HFONT Get() const noexcept { return handle_; }

 private:
  HFONT handle_ = nullptr;
};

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
