#include "sys/HandOver.h"

#include <cstdint>
#include <cstring>

namespace {

// "Local\" is the user's session: another session starts a window of its own.
constexpr const wchar_t* kMutexName = L"Local\\Zentrill.MainWindow";
constexpr const wchar_t* kSenderClass = L"Zentrill.HandOverSender";
constexpr ULONG_PTR kConfirmTag = 0x5A54434F;   // "ZTCO": did you send these bytes?
constexpr LRESULT kConfirmed = 0x5A544F4B;      // "ZTOK"
// A path the system can name is at most 32767 units; the rest bounds a list
// no command line can carry.
constexpr size_t kMaxPathUnits = 32767;
constexpr size_t kMaxPayloadBytes = 4u << 20;

bool Decode(const BYTE* Data, size_t Size, std::vector<std::wstring>& Paths)
{
    if (!Data || Size < sizeof(uint32_t) || Size > kMaxPayloadBytes || (Size - sizeof(uint32_t)) % sizeof(wchar_t))
        return false;
    uint32_t Count = 0;
    std::memcpy(&Count, Data, sizeof(Count));
    const size_t Units = (Size - sizeof(uint32_t)) / sizeof(wchar_t);
    std::wstring Text(Units, L'\0');
    std::memcpy(Text.data(), Data + sizeof(uint32_t), Units * sizeof(wchar_t));
    std::vector<std::wstring> Out;
    for (size_t At = 0; At < Text.size();) {
        const size_t End = Text.find(L'\0', At);
        if (End == std::wstring::npos || End - At > kMaxPathUnits) return false;
        Out.push_back(Text.substr(At, End - At));
        At = End + 1;
    }
    if (Out.size() != Count) return false;
    Paths = std::move(Out);
    return true;
}

// What a token says about its user and rights.
struct TTokenRights {
    std::vector<BYTE> User;  // the SID
    DWORD Integrity = 0;     // the mandatory level's RID
    DWORD Elevated = 0;
};

bool ReadTokenInfo(HANDLE Token, TOKEN_INFORMATION_CLASS Class, std::vector<BYTE>& Out)
{
    DWORD Size = 0;
    GetTokenInformation(Token, Class, nullptr, 0, &Size);
    if (Size == 0) return false;
    Out.assign(Size, 0);
    return GetTokenInformation(Token, Class, Out.data(), Size, &Size) != FALSE;
}

bool RightsOf(HANDLE Process, TTokenRights& Rights)
{
    HANDLE Raw = nullptr;
    if (!OpenProcessToken(Process, TOKEN_QUERY, &Raw)) return false;
    TKernelHandle Token(Raw);
    std::vector<BYTE> Buffer;
    if (!ReadTokenInfo(Token.Get(), TokenUser, Buffer)) return false;
    PSID User = reinterpret_cast<TOKEN_USER*>(Buffer.data())->User.Sid;
    if (!IsValidSid(User)) return false;
    const BYTE* Sid = static_cast<const BYTE*>(User);
    Rights.User.assign(Sid, Sid + GetLengthSid(User));
    if (!ReadTokenInfo(Token.Get(), TokenIntegrityLevel, Buffer)) return false;
    PSID Level = reinterpret_cast<TOKEN_MANDATORY_LABEL*>(Buffer.data())->Label.Sid;
    if (!IsValidSid(Level) || *GetSidSubAuthorityCount(Level) == 0) return false;
    Rights.Integrity = *GetSidSubAuthority(Level, DWORD(*GetSidSubAuthorityCount(Level) - 1));
    TOKEN_ELEVATION Elevation{};
    DWORD Size = 0;
    if (!GetTokenInformation(Token.Get(), TokenElevation, &Elevation, sizeof(Elevation), &Size)) return false;
    Rights.Elevated = Elevation.TokenIsElevated ? 1 : 0;
    return true;
}

// The sender's window: it answers the receiver's question while the sender
// waits in SendMessageTimeoutW, which takes in messages sent to its thread.
struct TSenderState {
    HWND Target = nullptr;
    const std::vector<BYTE>* Payload = nullptr;
};

LRESULT CALLBACK SenderProc(HWND W, UINT Msg, WPARAM WParam, LPARAM LParam)
{
    if (Msg == WM_COPYDATA) {
        auto* State = reinterpret_cast<const TSenderState*>(GetWindowLongPtrW(W, GWLP_USERDATA));
        const auto* Cds = reinterpret_cast<const COPYDATASTRUCT*>(LParam);
        if (State && State->Payload && Cds && Cds->dwData == kConfirmTag && HWND(WParam) == State->Target &&
            Cds->cbData == State->Payload->size() &&
            (Cds->cbData == 0 || std::memcmp(Cds->lpData, State->Payload->data(), Cds->cbData) == 0))
            return kConfirmed;
        return 0;
    }
    return DefWindowProcW(W, Msg, WParam, LParam);
}

class TSenderWindow {
public:
    TSenderWindow()
    {
        WNDCLASSW wc{};
        wc.lpfnWndProc = &SenderProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = kSenderClass;
        RegisterClassW(&wc);  // fails harmlessly when it is registered already
        FHandle = CreateWindowExW(0, kSenderClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
        if (FHandle) SetWindowLongPtrW(FHandle, GWLP_USERDATA, LONG_PTR(&FState));
    }
    ~TSenderWindow()
    {
        if (FHandle) DestroyWindow(FHandle);
    }
    TSenderWindow(const TSenderWindow&) = delete;
    TSenderWindow& operator=(const TSenderWindow&) = delete;
    HWND Handle() const { return FHandle; }
    TSenderState& State() { return FState; }

private:
    HWND FHandle = nullptr;
    TSenderState FState;
};

}  // namespace

// A count, then each path with its terminating zero, in UTF-16.
std::vector<BYTE> HandOverPayload(const std::vector<std::wstring>& Paths)
{
    std::vector<BYTE> Bytes(sizeof(uint32_t));
    const uint32_t Count = uint32_t(Paths.size());
    std::memcpy(Bytes.data(), &Count, sizeof(Count));
    for (const std::wstring& Path : Paths) {
        const BYTE* p = reinterpret_cast<const BYTE*>(Path.c_str());
        Bytes.insert(Bytes.end(), p, p + (Path.size() + 1) * sizeof(wchar_t));
    }
    return Bytes;
}

TSingleWindowLock::TSingleWindowLock() : FMutex(CreateMutexW(nullptr, TRUE, kMutexName))
{
    // A lock this process may not even open (another user's in this session)
    // is not this user's running window: this start shows its own.
    FbOwned = !FMutex || GetLastError() != ERROR_ALREADY_EXISTS;
}

bool TSingleWindowLock::TryTake()
{
    if (FbOwned) return true;
    if (!FMutex) return false;
    // Abandoned: the process that held it ended without letting go.
    const DWORD Got = WaitForSingleObject(FMutex.Get(), 0);
    FbOwned = Got == WAIT_OBJECT_0 || Got == WAIT_ABANDONED;
    return FbOwned;
}

bool SameUserAndRights(DWORD ProcessId)
{
    if (ProcessId == 0) return false;
    TKernelHandle Other(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, ProcessId));
    if (!Other) return false;
    TTokenRights Theirs, Ours;
    if (!RightsOf(Other.Get(), Theirs) || !RightsOf(GetCurrentProcess(), Ours)) return false;
    return Theirs.User == Ours.User && Theirs.Integrity == Ours.Integrity && Theirs.Elevated == Ours.Elevated;
}

bool HandOverToRunningWindow(TSingleWindowLock& Lock, const std::wstring& WindowClass,
                             const std::vector<std::wstring>& Paths, DWORD TimeoutMs)
{
    if (Lock.Owned()) return false;
    const std::vector<BYTE> Payload = HandOverPayload(Paths);
    TSenderWindow Sender;
    if (!Sender.Handle()) return false;
    Sender.State().Payload = &Payload;
    COPYDATASTRUCT Cds{kHandOverTag, DWORD(Payload.size()), const_cast<BYTE*>(Payload.data())};

    const DWORD Start = GetTickCount();
    for (;;) {
        // The running one ended meanwhile: this start shows the window now.
        if (Lock.TryTake()) return false;
        bool bOurs = false, bOthers = false;
        for (HWND W = FindWindowExW(nullptr, nullptr, WindowClass.c_str(), nullptr); W;
             W = FindWindowExW(nullptr, W, WindowClass.c_str(), nullptr)) {
            DWORD Pid = 0;
            GetWindowThreadProcessId(W, &Pid);
            // Our paths go only to a window of our own user and rights.
            if (!SameUserAndRights(Pid)) {
                bOthers = true;
                continue;
            }
            bOurs = true;
            AllowSetForegroundWindow(Pid);
            Sender.State().Target = W;
            DWORD_PTR Taken = 0;
            // Not SMTO_BLOCK: the receiver's question must reach our window meanwhile.
            if (SendMessageTimeoutW(W, WM_COPYDATA, WPARAM(Sender.Handle()), LPARAM(&Cds), SMTO_ABORTIFHUNG, 5000,
                                    &Taken) &&
                Taken == TRUE)
                return true;
        }
        // The running windows are of other rights (not elevated, say): not ours to fill.
        if ((bOthers && !bOurs) || GetTickCount() - Start > TimeoutMs) return false;
        // A window that is still being built refuses until it is ready.
        Sleep(100);
    }
}

bool ReceiveHandOver(HWND Self, WPARAM WParam, LPARAM LParam, std::vector<std::wstring>& Paths)
{
    const auto* Cds = reinterpret_cast<const COPYDATASTRUCT*>(LParam);
    if (!Cds || Cds->dwData != kHandOverTag) return false;
    HWND Sender = reinterpret_cast<HWND>(WParam);
    if (!Sender || !IsWindow(Sender)) return false;
    DWORD Pid = 0;
    GetWindowThreadProcessId(Sender, &Pid);
    if (!SameUserAndRights(Pid)) return false;
    std::vector<std::wstring> Got;
    if (!Decode(static_cast<const BYTE*>(Cds->lpData), Cds->cbData, Got)) return false;
    // Another process may have named that window: only the window itself can
    // say that these very bytes are its own.
    COPYDATASTRUCT Echo{kConfirmTag, Cds->cbData, Cds->lpData};
    DWORD_PTR Answer = 0;
    if (!SendMessageTimeoutW(Sender, WM_COPYDATA, WPARAM(Self), LPARAM(&Echo), SMTO_ABORTIFHUNG, 3000, &Answer) ||
        LRESULT(Answer) != kConfirmed)
        return false;
    Paths = std::move(Got);
    return true;
}
