// The one place that includes the Windows headers, and small owners for what they hand out:
// handles, registry keys, COM interfaces, GDI objects. Everything else that talks to Windows
// includes this header, so the defines below hold everywhere and nothing leaks when an error
// passes through.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef UNICODE
#define UNICODE
#endif
#ifndef _UNICODE
#define _UNICODE
#endif

#include <windows.h>

#include <ntsecapi.h>
#include <objbase.h>
#include <restartmanager.h>
#include <shellapi.h>
#include <shlobj.h>
#include <shobjidl.h>

// The headers make FormatMessage a macro for FormatMessageW; the project has a function of that
// name, and calls the system's by its W name anyway.
#undef FormatMessage

#include <utility>

namespace host::win32 {

// Owns one value of a handle-like type; Traits gives the invalid value and how to release it.
template <typename Traits>
class Scoped {
 public:
  using Value = typename Traits::Value;
  Scoped() = default;
  explicit Scoped(Value v) : v_(v) {}
  ~Scoped() { Reset(); }
  Scoped(const Scoped&) = delete;
  Scoped& operator=(const Scoped&) = delete;
  Scoped(Scoped&& o) noexcept : v_(std::exchange(o.v_, Traits::Invalid())) {}
  Scoped& operator=(Scoped&& o) noexcept {
    if (this != &o) {
      Reset();
      v_ = std::exchange(o.v_, Traits::Invalid());
    }
    return *this;
  }

  Value get() const { return v_; }
  explicit operator bool() const { return v_ != Traits::Invalid(); }
  Value release() { return std::exchange(v_, Traits::Invalid()); }
  void Reset(Value v = Traits::Invalid()) {
    if (v_ != Traits::Invalid()) Traits::Close(v_);
    v_ = v;
  }
  // For calls that fill an out parameter: releases what is held first.
  Value* Receive() {
    Reset();
    return &v_;
  }

 private:
  Value v_ = Traits::Invalid();
};

// File handles: CreateFileW fails with INVALID_HANDLE_VALUE.
struct FileHandleTraits {
  using Value = HANDLE;
  static Value Invalid() { return INVALID_HANDLE_VALUE; }
  static void Close(Value v) { ::CloseHandle(v); }
};
// Kernel handles that are null when missing (processes, threads, file mappings).
struct KernelHandleTraits {
  using Value = HANDLE;
  static Value Invalid() { return nullptr; }
  static void Close(Value v) { ::CloseHandle(v); }
};
struct MappedViewTraits {
  using Value = const void*;
  static Value Invalid() { return nullptr; }
  static void Close(Value v) { ::UnmapViewOfFile(v); }
};
struct RegKeyTraits {
  using Value = HKEY;
  static Value Invalid() { return nullptr; }
  static void Close(Value v) { ::RegCloseKey(v); }
};
struct GdiObjectTraits {
  using Value = HGDIOBJ;
  static Value Invalid() { return nullptr; }
  static void Close(Value v) { ::DeleteObject(v); }
};
struct LocalMemoryTraits {
  using Value = HLOCAL;
  static Value Invalid() { return nullptr; }
  static void Close(Value v) { ::LocalFree(v); }
};

using ScopedFile = Scoped<FileHandleTraits>;
using ScopedHandle = Scoped<KernelHandleTraits>;
using ScopedView = Scoped<MappedViewTraits>;
using ScopedKey = Scoped<RegKeyTraits>;
using ScopedGdiObject = Scoped<GdiObjectTraits>;
using ScopedLocal = Scoped<LocalMemoryTraits>;

// A device context got with GetDC, given back with ReleaseDC.
class ScopedWindowDC {
 public:
  explicit ScopedWindowDC(HWND window) : window_(window), dc_(::GetDC(window)) {}
  ~ScopedWindowDC() {
    if (dc_ != nullptr) ::ReleaseDC(window_, dc_);
  }
  ScopedWindowDC(const ScopedWindowDC&) = delete;
  ScopedWindowDC& operator=(const ScopedWindowDC&) = delete;
  HDC get() const { return dc_; }
  explicit operator bool() const { return dc_ != nullptr; }

 private:
  HWND window_;
  HDC dc_;
};

// An object selected into a device context for the owner's lifetime; the previous one comes back.
class ScopedSelect {
 public:
  ScopedSelect(HDC dc, HGDIOBJ object) : dc_(dc), old_(::SelectObject(dc, object)) {}
  ~ScopedSelect() {
    if (old_ != nullptr && old_ != HGDI_ERROR) ::SelectObject(dc_, old_);
  }
  ScopedSelect(const ScopedSelect&) = delete;
  ScopedSelect& operator=(const ScopedSelect&) = delete;

 private:
  HDC dc_;
  HGDIOBJ old_;
};

// One reference to a COM interface, released by the owner.
template <typename T>
class ComPtr {
 public:
  ComPtr() = default;
  ~ComPtr() { Reset(); }
  ComPtr(const ComPtr&) = delete;
  ComPtr& operator=(const ComPtr&) = delete;
  T* get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  void Reset() {
    if (p_ != nullptr) p_->Release();
    p_ = nullptr;
  }
  // For calls that fill a void** out parameter.
  void** ReceiveVoid() {
    Reset();
    return reinterpret_cast<void**>(&p_);
  }

 private:
  T* p_ = nullptr;
};

// COM for this thread, apartment-threaded, for the owner's lifetime.
class ComApartment {
 public:
  ComApartment() : result_(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
  ~ComApartment() {
    if (SUCCEEDED(result_)) ::CoUninitialize();
  }
  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;
  HRESULT result() const { return result_; }

 private:
  HRESULT result_;
};

}  // namespace host::win32
