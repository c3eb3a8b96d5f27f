#pragma once

// One owner for every kind of Windows handle. A handle that crosses a
// function boundary as a raw value is borrowed, never owned; whoever closes
// it holds it in an Owned.
//
// Owned is move-only: a copy would close the same handle twice. Traits name
// the value that means "no handle" and the call that releases one.

#include <windows.h>
#include <objbase.h>

#include <utility>

namespace tidora::os::win32 {

template <class Traits>
class Owned {
public:
    using Value = typename Traits::Value;

    Owned() noexcept = default;
    explicit Owned(Value value) noexcept : value_(value) {}
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    Owned(Owned&& other) noexcept : value_(other.release()) {}
    Owned& operator=(Owned&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    ~Owned() { reset(); }

    [[nodiscard]] Value get() const noexcept { return value_; }
    [[nodiscard]] bool valid() const noexcept { return Traits::valid(value_); }
    explicit operator bool() const noexcept { return valid(); }

    // Gives up ownership; the caller closes the returned handle.
    [[nodiscard]] Value release() noexcept { return std::exchange(value_, Traits::invalid()); }

    void reset(Value value = Traits::invalid()) noexcept {
        const Value old = std::exchange(value_, value);
        if (Traits::valid(old)) Traits::close(old);
    }

    // For calls that return a handle through an out parameter; closes what
    // was held first.
    [[nodiscard]] Value* put() noexcept {
        reset();
        return &value_;
    }

private:
    Value value_ = Traits::invalid();
};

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
