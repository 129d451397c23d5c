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
    void Abort() { SetAborted(true); }

    bool Aborted() const { return FAborted; }
    // True stops the walk in progress before its next entry.
    void SetAborted(bool Value);
    bool Working() const { return FWorking; }

    const TSearchFoundEvent& OnFound() const { return FOnFound; }
    void SetOnFound(TSearchFoundEvent Value) { FOnFound = std::move(Value); }
    const TSearchUnreadEvent& OnUnread() const { return FOnUnread; }
    void SetOnUnread(TSearchUnreadEvent Value) { FOnUnread = std::move(Value); }
    // A root that is not there at all (nothing by that name, nor a folder on
    // the way to it): said, so that a chosen entry gone before its turn is
    // never passed off as done.
    const std::function<void(const std::wstring& Path)>& OnMissing() const { return FOnMissing; }
    void SetOnMissing(std::function<void(const std::wstring& Path)> Value) { FOnMissing = std::move(Value); }
    // The entry the report in progress is about, as its folder's listing
    // showed it, that folder held: valid while OnFound runs, null otherwise.
    // Whoever acts on the report acts on this, never on the path spelt again.
    const TListedEntry* Listed() const { return FListed; }
    // Raised as the walk enters each folder: a chain of folders with no file
    // in them reports nothing for a long time, and the window must answer.
    const std::function<void()>& OnPump() const { return FOnPump; }
    void SetOnPump(std::function<void()> Value) { FOnPump = std::move(Value); }

protected:
    // Every report passes through here.
    virtual void DoFound(const std::wstring& BasePath, const TSearchRec& FoundRec);

private:
    // Walks the folder held as Root, whose reports begin with Dir.
    void SearchDir(TFolderHandle Root, const std::wstring& Dir);
    // Reports Entry, listed in Dir, as the entry in progress.
    void Report(const std::wstring& Dir, const TListedEntry& Entry);
    class TVisitor;

    TStrings* FFilterKWList;
    TSearchFoundEvent FOnFound;
    TSearchUnreadEvent FOnUnread;
    std::function<void(const std::wstring& Path)> FOnMissing;
    const TListedEntry* FListed = nullptr;
    std::function<void()> FOnPump;
    bool FAborted = false;
    bool FWorking = false;
    bool FbIncludeSubDir = false;
    bool FbNoOnResponDir = false;
};

// True when Name contains any line of KWList, ASCII letters compared without
// regard to case. Raises "ERROR! Keyword List is empty" when KWList is null.
bool ContainsKeyword(const std::wstring& Name, TStrings* KWList);
