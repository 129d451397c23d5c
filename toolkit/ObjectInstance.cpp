#include "toolkit/ObjectInstance.h"

#include <array>
#include <utility>

#include "base/Exception.h"

namespace {
constexpr int kSlots = TObjectInstance::kMaxInstances;

// Plain pointers: the table must outlive every static object that might
// still own an instance while the process shuts down.
std::array<TWndMethod*, kSlots> gSlots{};

template <int N>
LRESULT CALLBACK Trampoline(HWND Window, UINT Msg, WPARAM WParam, LPARAM LParam)
{
    TWndMethod* method = gSlots[N];
    if (!method) return DefWindowProcW(Window, Msg, WParam, LParam);
    try {
        return (*method)(Window, Msg, WParam, LParam);
    } catch (...) {
        HandleCallbackException(nullptr, std::current_exception());
        return 0;
    }
}

template <int... N>
constexpr std::array<WNDPROC, sizeof...(N)> MakeTrampolines(std::integer_sequence<int, N...>)
{
    return {&Trampoline<N>...};
}

constexpr std::array<WNDPROC, kSlots> kTrampolines = MakeTrampolines(std::make_integer_sequence<int, kSlots>{});
}  // namespace

TObjectInstance::TObjectInstance(TWndMethod Method) : FSlot(-1), FProc(nullptr)
{
    for (int i = 0; i < kSlots; ++i) {
        if (!gSlots[size_t(i)]) {
            gSlots[size_t(i)] = new TWndMethod(std::move(Method));
            FSlot = i;
            FProc = kTrampolines[size_t(i)];
            return;
        }
    }
    throw EOutOfResources(L"Too many window procedure instances");
}

TObjectInstance::~TObjectInstance()
{
    delete std::exchange(gSlots[size_t(FSlot)], nullptr);
}

int TObjectInstance::InUse()
{
    int n = 0;
    for (auto* p : gSlots) n += p != nullptr;
    return n;
}

// ---- TUtilWindow ------------------------------------------------------------

namespace {
const wchar_t* UtilWindowClass()
{
    static const wchar_t* kName = L"TZtUtilWindow";
    static bool registered = [] {
        WNDCLASSW wc{};
        wc.lpfnWndProc = DefWindowProcW;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = kName;
        return RegisterClassW(&wc) != 0;
    }();
    (void)registered;
    return kName;
}
}  // namespace

TUtilWindow::TUtilWindow(TWndMethod Method) : FInstance(std::move(Method))
{
    FHandle = CreateWindowExW(0, UtilWindowClass(), L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                              GetModuleHandleW(nullptr), nullptr);
    if (!FHandle) throw EOutOfResources(L"Error creating window");
    SetWindowLongPtrW(FHandle, GWLP_WNDPROC, LONG_PTR(FInstance.Proc()));
}

TUtilWindow::~TUtilWindow()
{
    if (FHandle) {
        // Back to the default first: the method may belong to an object
        // that is half gone by now.
        SetWindowLongPtrW(FHandle, GWLP_WNDPROC, LONG_PTR(&DefWindowProcW));
        DestroyWindow(FHandle);
    }
}
