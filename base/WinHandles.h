// Owning wrappers of the kernel and GDI handles the program makes:
// uncopyable, released exactly once.
#pragma once

#include <windows.h>

#include <utility>

// An owned kernel handle (a file, a process); NULL and INVALID_HANDLE_VALUE both mean none.
class TKernelHandle {
public:
    TKernelHandle() = default;
    explicit TKernelHandle(HANDLE H) : FHandle(H == INVALID_HANDLE_VALUE ? nullptr : H) {}
    ~TKernelHandle()
    {
        if (FHandle) CloseHandle(FHandle);
    }
    TKernelHandle(const TKernelHandle&) = delete;
    TKernelHandle& operator=(const TKernelHandle&) = delete;
    TKernelHandle(TKernelHandle&& Other) noexcept : FHandle(std::exchange(Other.FHandle, nullptr)) {}
    TKernelHandle& operator=(TKernelHandle&& Other) noexcept
    {
        if (this != &Other) Reset(std::exchange(Other.FHandle, nullptr));
        return *this;
    }
    HANDLE Get() const { return FHandle; }
    explicit operator bool() const { return FHandle != nullptr; }
    // Closes the handle held, if any, and holds H instead.
    void Reset(HANDLE H = nullptr)
    {
        if (FHandle) CloseHandle(FHandle);
        FHandle = H == INVALID_HANDLE_VALUE ? nullptr : H;
    }

private:
    HANDLE FHandle = nullptr;
};

template <class H>
class TGdiObject {
public:
    TGdiObject() = default;
    explicit TGdiObject(H Handle) : FHandle(Handle) {}
    ~TGdiObject() { Reset(); }
    TGdiObject(const TGdiObject&) = delete;
    TGdiObject& operator=(const TGdiObject&) = delete;
    TGdiObject(TGdiObject&& Other) noexcept : FHandle(std::exchange(Other.FHandle, nullptr)) {}
    TGdiObject& operator=(TGdiObject&& Other) noexcept
    {
        if (this != &Other) Reset(std::exchange(Other.FHandle, nullptr));
        return *this;
    }

    H Get() const { return FHandle; }
    explicit operator bool() const { return FHandle != nullptr; }
    void Reset(H Handle = nullptr)
    {
        if (FHandle && FHandle != Handle) DeleteObject(FHandle);
        FHandle = Handle;
    }
    // Gives the handle up without deleting it.
    H Release() { return std::exchange(FHandle, nullptr); }

private:
    H FHandle = nullptr;
};

// A system module loaded for as long as its owner lives (a DLL that not every
// Windows has, whose functions are looked up by name).
class TModule {
public:
    explicit TModule(const wchar_t* Name) : FModule(LoadLibraryW(Name)) {}
    ~TModule()
    {
        if (FModule) FreeLibrary(FModule);
    }
    TModule(const TModule&) = delete;
    TModule& operator=(const TModule&) = delete;
    HMODULE Get() const { return FModule; }
    explicit operator bool() const { return FModule != nullptr; }

private:
    HMODULE FModule;
};

// A window's device context for the length of one drawing operation.
class TWindowDC {
public:
    explicit TWindowDC(HWND Window) : FWindow(Window), FDC(GetDC(Window)) {}
    ~TWindowDC() { if (FDC) ReleaseDC(FWindow, FDC); }
    TWindowDC(const TWindowDC&) = delete;
    TWindowDC& operator=(const TWindowDC&) = delete;
    HDC Get() const { return FDC; }

private:
    HWND FWindow;
    HDC FDC;
};

// A memory device context compatible with another DC, deleted with the object.
class TMemoryDC {
public:
    explicit TMemoryDC(HDC Compatible) : FDC(CreateCompatibleDC(Compatible)) {}
    ~TMemoryDC() { if (FDC) DeleteDC(FDC); }
    TMemoryDC(const TMemoryDC&) = delete;
    TMemoryDC& operator=(const TMemoryDC&) = delete;
    HDC Get() const { return FDC; }

private:
    HDC FDC;
};

// Selects an object into a DC and puts the previous one back.
class TSelectObject {
public:
    TSelectObject(HDC DC, HGDIOBJ Object) : FDC(DC), FOld(Object ? SelectObject(DC, Object) : nullptr) {}
    ~TSelectObject() { if (FOld) SelectObject(FDC, FOld); }
    TSelectObject(const TSelectObject&) = delete;
    TSelectObject& operator=(const TSelectObject&) = delete;

private:
    HDC FDC;
    HGDIOBJ FOld;
};
