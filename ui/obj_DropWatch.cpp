#include "ui/obj_DropWatch.h"

#include <cwchar>
#include <exception>

#include "base/Exception.h"
#include "base/WinHandles.h"
#include "toolkit/ObjectInstance.h"

namespace {
// Not in the SDK headers; the shell sends it along with a drop.
constexpr UINT WM_COPYGLOBALDATA = 0x49;

LONG ProcAsLong(WNDPROC Proc) { return static_cast<LONG>(reinterpret_cast<LONG_PTR>(Proc)); }

// Read whole, with a buffer of the name's own length: a name cut to a fixed
// buffer would name another path, and the paths of a drop are the ones shredded.
std::wstring DroppedName(HDROP Drop, UINT Index)
{
    UINT length = DragQueryFileW(Drop, Index, nullptr, 0);
    std::wstring name(size_t(length) + 1, L'\0');
    DragQueryFileW(Drop, Index, name.data(), length + 1);
    name.resize(std::wcslen(name.c_str()));
    return name;
}

}  // namespace

TDropWatch::TDropWatch(TComponent* anOwner)
    : TComponent(anOwner), FAlive(std::make_shared<bool>(true))
{
    NewWndProc = std::make_unique<TObjectInstance>([this](HWND Window, UINT Msg, WPARAM WParam, LPARAM LParam) {
        TMessage message{Msg, WParam, LParam, 0};
        HookWndProc(Window, message);
        return message.Result;
    });
}

TDropWatch::~TDropWatch()
{
    *FAlive = false;
    UnhookControl();
    NewWndProc.reset();
    FList.reset();
}

const TPropInfo* TDropWatch::FindPropInfo(const std::wstring& Name) const
{
    static const TPropInfo props[] = {
        CompProp(L"WatchControl", &TDropWatch::WatchControl, &TDropWatch::SetWatchControl),
        IntProp(L"Enabled", &TDropWatch::Enabled, &TDropWatch::SetEnabled),
    };
    if (auto* p = LookupProp(props, Name)) return p;
    return TComponent::FindPropInfo(Name);
}

void TDropWatch::SetEnabled(bool Value)
{
    if (Value == fEnabled) return;
    fEnabled = Value;
    if (fHookRunning) DragAcceptFiles(FHookedWindow, Value ? TRUE : FALSE);
}

void TDropWatch::SetWatchControl(TWinControl* Value)
{
    if (Value == fWatchControl) return;
    UnhookControl();
    fWatchControl = Value;
    // Without this a control freed by someone else would leave us pointing at it.
    if (fWatchControl) fWatchControl->FreeNotification(this);
    HookControl();
}

void TDropWatch::Notification(TComponent* AComponent, TOperation Operation)
{
    TComponent::Notification(AComponent, Operation);
    if (Operation == TOperation::opRemove && AComponent && AComponent == fWatchControl) {
        SetEnabled(false);
        SetWatchControl(nullptr);
    }
}

void TDropWatch::HookControl()
{
    if (!fWatchControl || Designing()) {
        fHookRunning = false;
        return;
    }
    HWND window = fWatchControl->Handle();
    OldWndProc = reinterpret_cast<WNDPROC>(GetWindowLongW(window, GWL_WNDPROC));
    SetWindowLongW(window, GWL_WNDPROC, ProcAsLong(NewWndProc->Proc()));
    DragAcceptFiles(window, fEnabled ? TRUE : FALSE);
    FHookedWindow = window;
    fHookRunning = true;
}

void TDropWatch::UnhookControl()
{
    // A window that went without its WM_DESTROY reaching us is not ours to touch.
    if (fHookRunning && IsWindow(FHookedWindow)) {
        DragAcceptFiles(FHookedWindow, FALSE);
        if (OldWndProc) SetWindowLongW(FHookedWindow, GWL_WNDPROC, ProcAsLong(OldWndProc));
    }
    OldWndProc = nullptr;
    FHookedWindow = nullptr;
    fHookRunning = false;
}

void TDropWatch::HookWndProc(HWND Window, TMessage& Message)
{
    if (!fWatchControl || !fHookRunning || Window != FHookedWindow || !OldWndProc) {
        // Called through a chain we have already left (someone kept our
        // procedure): there is no previous procedure of ours to hand it to.
        Message.Result = DefWindowProcW(Window, Message.Msg, Message.WParam, Message.LParam);
        return;
    }
    std::shared_ptr<bool> alive = FAlive;
    // The toolkit's own procedure underneath sees every message first, drops included.
    Message.Result = CallWindowProcW(OldWndProc, Window, Message.Msg, Message.WParam, Message.LParam);
    if (Message.Msg == WM_DROPFILES) {
        // Released here even if the watcher went meanwhile: nobody else will.
        if (*alive)
            FilesDropped(reinterpret_cast<HDROP>(Message.WParam));
        else
            DragFinish(reinterpret_cast<HDROP>(Message.WParam));
        return;
    }
    if (!*alive) return;
    if (Message.Msg == WM_DESTROY) UnhookControl();
}

void TDropWatch::FilesDropped(HDROP Drop)
{
    std::shared_ptr<bool> alive = FAlive;
    try {
        POINT point{};
        DragQueryPoint(Drop, &point);
        UINT count = DragQueryFileW(Drop, 0xFFFFFFFF, nullptr, 0);
        if (!FList) FList = std::make_unique<TStringList>();
        FList->Clear();
        for (UINT i = 0; i < count; ++i) FList->Add(DroppedName(Drop, i));
        if (fOnFilesDropped) fOnFilesDropped(this, FList.get());
    } catch (...) {
        // We are inside the system's dispatch: the error stops here, and the
        // drop handle below is released all the same.
        HandleCallbackException(*alive ? this : nullptr, std::current_exception());
    }
    DragFinish(Drop);
}

void AllowDropMessages()
{
    try {
        TModule user32(L"user32.dll");
        if (!user32.Get()) return;
        using TChangeWindowMessageFilter = BOOL(WINAPI*)(UINT, DWORD);
        // Looked up at run time: it does not exist before Vista.
        auto changeFilter = reinterpret_cast<TChangeWindowMessageFilter>(
            reinterpret_cast<void*>(GetProcAddress(user32.Get(), "ChangeWindowMessageFilter")));
        if (!changeFilter) return;
        changeFilter(WM_DROPFILES, MSGFLT_ADD);
        changeFilter(WM_COPYDATA, MSGFLT_ADD);
        changeFilter(WM_COPYGLOBALDATA, MSGFLT_ADD);
    } catch (...) {
        // Without the filter change drops still work where the system lets them through.
    }
}
