// The folder walk: reports every entry under one root folder (or the root
// itself when it is a single file), depth first, folders after their contents.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>

#include "base/Classes.h"
#include "base/Strings.h"
#include "fs/FolderWalk.h"

// One directory entry as the listing gives it.
struct TSearchRec {
    std::wstring Name;  // without folder
    uint32_t Attr = 0;  // FILE_ATTRIBUTE_* bits; 16 marks a folder
    int64_t Size = 0;
    FILETIME LastWriteTime{};
};

using TSearchFoundEvent =
    std::function<void(TObject* Sender, const std::wstring& BasePath, const TSearchRec& FoundRec)>;
// The same report with the entry as its folder's listing showed it, that
// folder held: whoever acts on the report acts on this, never on the path
// spelt again. Raised before OnFound.
using TSearchListedEvent =
    std::function<void(TObject* Sender, const std::wstring& BasePath, const TListedEntry& Entry)>;
// What the walk could not read: a root it cannot reach at all (bFolder false:
// a path past the system's limit, a folder above it that may not be
// searched), or a folder it cannot list (bFolder true). Error is the system's
// reason. Nothing under it is reported.
using TSearchUnreadEvent =
    std::function<void(TObject* Sender, const std::wstring& Path, bool bFolder, DWORD Error)>;

class TFileSearchEngine : public TComponent {
public:
    // FilterKWList may be null; it is borrowed, never copied or freed.
    explicit TFileSearchEngine(TStrings* FilterKWList);
    std::wstring ClassName() const override { return L"TFileSearchEngine"; }

    // Walks ARootDir (a folder, or a single file) and reports what it finds.
    // An error from OnFound ends the walk and reaches the caller.
    void Search(const std::wstring& ARootDir, bool bIncludeSubDir, bool bNoOnResponDir);
    // The same for a root known by what it was when it was listed: a path
    // that opens another object now is not followed, and OnChanged says so.
    void Search(const std::wstring& ARootDir, bool bIncludeSubDir, bool bNoOnResponDir,
                const TListedIdentity& Expected);
    // The same for a root listed in a folder held (Root.Folder), spelt
    // RootPath: it is opened from that folder's handle, never by its path,
    // and a folder only while it is still the one listed.
    void Search(const TListedEntry& Root, const std::wstring& RootPath, bool bIncludeSubDir, bool bNoOnResponDir);
    void Abort() { SetAborted(true); }

    bool Aborted() const { return FAborted; }
    // True stops the walk in progress before its next entry.
    void SetAborted(bool Value);
    bool Working() const { return FWorking; }
    // Whether the last Search's root was a folder it entered.
    bool EnteredRoot() const { return FbEnteredRoot; }

    const TSearchFoundEvent& OnFound() const { return FOnFound; }
    void SetOnFound(TSearchFoundEvent Value) { FOnFound = std::move(Value); }
    const TSearchListedEvent& OnListed() const { return FOnListed; }
    void SetOnListed(TSearchListedEvent Value) { FOnListed = std::move(Value); }
    const TSearchUnreadEvent& OnUnread() const { return FOnUnread; }
    void SetOnUnread(TSearchUnreadEvent Value) { FOnUnread = std::move(Value); }
    // A root that is not there at all (nothing by that name, nor a folder on
    // the way to it): said, so that a chosen entry gone before its turn is
    // never passed off as done.
    const std::function<void(const std::wstring& Path)>& OnMissing() const { return FOnMissing; }
    void SetOnMissing(std::function<void(const std::wstring& Path)> Value) { FOnMissing = std::move(Value); }
    // A root that opens another object than the one listed (Expected).
    const std::function<void(const std::wstring& Path)>& OnChanged() const { return FOnChanged; }
    void SetOnChanged(std::function<void(const std::wstring& Path)> Value) { FOnChanged = std::move(Value); }
    // Raised as the walk enters each folder: a chain of folders with no file
    // in them reports nothing for a long time, and the window must answer.
    const std::function<void()>& OnPump() const { return FOnPump; }
    void SetOnPump(std::function<void()> Value) { FOnPump = std::move(Value); }

protected:
    // Every report passes through here.
    virtual void DoFound(const std::wstring& BasePath, const TSearchRec& FoundRec);

private:
    // Sets the walk's switches for one Search.
    void Begin(bool bIncludeSubDir, bool bNoOnResponDir);
    // Walks the folder held as Root, whose reports begin with Dir.
    void SearchDir(TFolderHandle Root, const std::wstring& Dir);
    // A root the walk cannot reach (Error): not there at all (OnMissing,
    // with the root as given), or there but closed to it (OnUnread, Path).
    void RootNotReached(const std::wstring& Given, const std::wstring& Path, bool bFolder, DWORD Error);
    // Reports Entry, listed in Dir, as the entry in progress.
    void Report(const std::wstring& Dir, const TListedEntry& Entry);
    class TVisitor;

    TStrings* FFilterKWList;
    TSearchFoundEvent FOnFound;
    TSearchUnreadEvent FOnUnread;
    std::function<void(const std::wstring& Path)> FOnMissing;
    std::function<void(const std::wstring& Path)> FOnChanged;
    TSearchListedEvent FOnListed;
    std::function<void()> FOnPump;
    bool FAborted = false;
    bool FWorking = false;
    bool FbEnteredRoot = false;
    bool FbIncludeSubDir = false;
    bool FbNoOnResponDir = false;
};

// True when Name contains any line of KWList, ASCII letters compared without
// regard to case. Raises "ERROR! Keyword List is empty" when KWList is null.
bool ContainsKeyword(const std::wstring& Name, TStrings* KWList);
