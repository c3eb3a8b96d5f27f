#pragma once

// The owners of every kind of Windows handle: the traits of each kind for
// the one owner, Owned (common/owned.h). A handle that crosses a function
// boundary as a raw value is borrowed, never owned; whoever closes it holds
// it in an Owned.

#include <windows.h>
#include <objbase.h>

#include "common/owned.h"

namespace tidora::os::win32 {

// The owner itself is the core's one (common/owned.h).
using tidora::Owned;

// Kernel objects: files, processes, threads, events, jobs, mutexes, pipes.
// Some calls fail with INVALID_HANDLE_VALUE and others with null, so both
// count as no handle.
struct KernelHandleTraits {
    using Value = HANDLE;
    static Value invalid() noexcept { return nullptr; }
    static bool valid(Value value) noexcept { return value != nullptr && value != INVALID_HANDLE_VALUE; }
    static void close(Value value) noexcept { ::CloseHandle(value); }
};

struct FindHandleTraits {
    using Value = HANDLE;
    static Value invalid() noexcept { return INVALID_HANDLE_VALUE; }
    static bool valid(Value value) noexcept { return value != nullptr && value != INVALID_HANDLE_VALUE; }
    static void close(Value value) noexcept { ::FindClose(value); }
};

struct RegistryKeyTraits {
    using Value = HKEY;
    static Value invalid() noexcept { return nullptr; }
    static bool valid(Value value) noexcept { return value != nullptr; }
    static void close(Value value) noexcept { ::RegCloseKey(value); }
};

// Memory the system allocated with LocalAlloc on the caller's behalf
// (FormatMessageW, ConvertStringSecurityDescriptorToSecurityDescriptorW,
// CryptProtectData).
struct LocalMemoryTraits {
    using Value = HLOCAL;
    static Value invalid() noexcept { return nullptr; }
    static bool valid(Value value) noexcept { return value != nullptr; }
    static void close(Value value) noexcept { ::LocalFree(value); }
};

// Pens, brushes, fonts: typed so that a font goes to a call that wants an
// HFONT without a cast.
template <class Object>
struct TypedGdiObjectTraits {
    using Value = Object;
    static Value invalid() noexcept { return nullptr; }
    static bool valid(Value value) noexcept { return value != nullptr; }
    static void close(Value value) noexcept { ::DeleteObject(value); }
};
using GdiObjectTraits = TypedGdiObjectTraits<HGDIOBJ>;

// Icons loaded from a file; DeleteObject does not free them.
struct IconTraits {
    using Value = HICON;
    static Value invalid() noexcept { return nullptr; }
    static bool valid(Value value) noexcept { return value != nullptr; }
    static void close(Value value) noexcept { ::DestroyIcon(value); }
};

// Device contexts made with CreateCompatibleDC; the window's own come and go
// with BeginPaint and EndPaint.
struct MemoryDcTraits {
    using Value = HDC;
    static Value invalid() noexcept { return nullptr; }
    static bool valid(Value value) noexcept { return value != nullptr; }
    static void close(Value value) noexcept { ::DeleteDC(value); }
};

// Libraries loaded for a call or two.
struct ModuleTraits {
    using Value = HMODULE;
    static Value invalid() noexcept { return nullptr; }
    static bool valid(Value value) noexcept { return value != nullptr; }
    static void close(Value value) noexcept { ::FreeLibrary(value); }
};

// Memory the shell allocated with CoTaskMemAlloc on the caller's behalf
// (SHGetKnownFolderPath, SHBrowseForFolderW).
template <class Pointer>
struct CoTaskMemoryTraits {
    using Value = Pointer;
    static Value invalid() noexcept { return nullptr; }
    static bool valid(Value value) noexcept { return value != nullptr; }
    static void close(Value value) noexcept { ::CoTaskMemFree(value); }
};

// An initialized process thread attribute list. Only the list is owned; the
// memory it lives in belongs to the caller and must outlive it.
struct AttributeListTraits {
    using Value = LPPROC_THREAD_ATTRIBUTE_LIST;
    static Value invalid() noexcept { return nullptr; }
    static bool valid(Value value) noexcept { return value != nullptr; }
    static void close(Value value) noexcept { ::DeleteProcThreadAttributeList(value); }
};

using OwnedHandle = Owned<KernelHandleTraits>;
using OwnedFind = Owned<FindHandleTraits>;
using OwnedRegKey = Owned<RegistryKeyTraits>;
using OwnedLocal = Owned<LocalMemoryTraits>;
using OwnedGdi = Owned<GdiObjectTraits>;
template <class Object>
using OwnedGdiObject = Owned<TypedGdiObjectTraits<Object>>;
using OwnedIcon = Owned<IconTraits>;
using OwnedMemoryDc = Owned<MemoryDcTraits>;
using OwnedModule = Owned<ModuleTraits>;
template <class Pointer>
using OwnedCoTaskMemory = Owned<CoTaskMemoryTraits<Pointer>>;
using OwnedAttributeList = Owned<AttributeListTraits>;

}  // namespace tidora::os::win32
