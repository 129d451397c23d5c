// The shell drop watcher: takes over one window's procedure, registers the window
// for the shell's simple drop protocol and hands every drop on as a list of paths.
#pragma once

#include <windows.h>
#include <shellapi.h>

#include <functional>
#include <memory>
#include <string>

#include "base/Classes.h"
#include "base/Strings.h"
#include "toolkit/Controls.h"

class TObjectInstance;

// FilesList is the watcher's own list: read it during the call, the next drop refills it.
using TFilesDroppedEvent = std::function<void(TObject* Sender, TStrings* FilesList)>;

class TDropWatch : public TComponent {
public:
    explicit TDropWatch(TComponent* anOwner);
    ~TDropWatch() override;
    std::wstring ClassName() const override { return L"TDropWatch"; }
    const TPropInfo* FindPropInfo(const std::wstring& Name) const override;

    // Not owned. Setting the control already watched does nothing, even when its
    // window has been destroyed and made anew: set none (or another) and back to
    // watch the new window.
    TWinControl* WatchControl() const { return fWatchControl; }
    void SetWatchControl(TWinControl* Value);
    // Whether the watched window accepts drops; may be set before or after WatchControl.
    bool Enabled() const { return fEnabled; }
    void SetEnabled(bool Value);
    TFilesDroppedEvent OnFilesDropped() const { return fOnFilesDropped; }
    void SetOnFilesDropped(TFilesDroppedEvent Value) { fOnFilesDropped = std::move(Value); }

    // The watched control going away ends the watch.
    void Notification(TComponent* AComponent, TOperation Operation) override;

private:
    void HookControl();
    void UnhookControl();
    void HookWndProc(HWND Window, TMessage& Message);
    void FilesDropped(HDROP Drop);

    bool fEnabled = false;
    TWinControl* fWatchControl = nullptr;
    TFilesDroppedEvent fOnFilesDropped;
    bool fHookRunning = false;
    WNDPROC OldWndProc = nullptr;
    std::unique_ptr<TObjectInstance> NewWndProc;
    std::unique_ptr<TStringList> FList;
    // The window the hook sits on. The control may be half destroyed when the
    // watch ends, and asking it for its handle could make a new window.
    HWND FHookedWindow = nullptr;
    // Cleared by the destructor: a message handled under us (the previous
    // procedure, the owner's handler) may free this watcher.
    std::shared_ptr<bool> FAlive;
};

// Lets the shell's drop messages through the filter that keeps a less privileged
// process's messages from an elevated one's windows (Vista and later; process-wide).
void AllowDropMessages();
