// Changes a test makes from the Linux side while the program works: Wine
// cannot make a link, and a rename under Wine of a link to a folder moves
// the folder it leads to, not the link.
#pragma once

#include <functional>
#include <string>

// The Linux path of a Wine path on Z: (as FixtureFolder gives them).
std::string UnixPathOfWine(const std::wstring& Path);
// The Linux path of any Wine path, as Wine itself maps it.
std::string UnixPathOf(const std::wstring& Path);

// Counts from the Linux side how often Folder's entries are read while it
// lives: each listing, and each look-up under Wine of a name that is not
// there (Wine reads the whole folder for a name that differs only in case).
// The script is the one ZT_COUNT_READS names. Throws std::runtime_error when
// the watch does not start within 10 s.
class TFolderReadCount {
public:
    explicit TFolderReadCount(const std::wstring& Folder);
    ~TFolderReadCount();
    TFolderReadCount(const TFolderReadCount&) = delete;
    TFolderReadCount& operator=(const TFolderReadCount&) = delete;
    // The count so far; the watch ends. Throws when no count comes.
    unsigned Stop();

private:
    std::wstring FControl;
    bool FbStopped = false;
};

// Moves Folder aside (to Folder + ".away") and puts the pre-made Linux link
// Link in its place, with a Linux mv, and returns once Wine sees the link
// there. Throws std::runtime_error when that does not happen within 10 s.
void SwapForLinkOnLinuxSide(const std::wstring& Folder, const std::wstring& Link);

// Moves Folder aside (to Folder + ".away") and puts a new Linux link to
// Target in its place, and returns once Wine sees the link there. Throws
// std::runtime_error when that does not happen within 10 s.
void ReplaceByLinkOnLinuxSide(const std::wstring& Folder, const std::wstring& Target);

// Moves the file From to To with a Linux mv, past whatever sharing a Windows
// program holds it with, and returns once Wine sees it there. Throws
// std::runtime_error when that does not happen within 10 s.
void MoveOnLinuxSide(const std::wstring& From, const std::wstring& To);

// Makes Link a Linux symbolic link to Target (both Wine paths; the link holds
// Target's absolute Linux path) and returns once Wine sees it there. Throws
// std::runtime_error when that does not happen within 10 s.
void LinkOnLinuxSide(const std::wstring& Link, const std::wstring& Target);

// Runs Script with /bin/sh on the Linux side and returns once Done says what
// it did is there as Wine sees it (asked every few milliseconds). Throws
// std::runtime_error when that does not happen within 10 s.
void RunOnLinuxSide(const std::wstring& Script, const std::function<bool()>& Done);

// A shell script for RunOnLinuxSide: words as given, each path quoted in its
// Linux spelling.
struct TLinuxScript {
    std::wstring Text;
    TLinuxScript& operator<<(const wchar_t* Words);
    TLinuxScript& operator<<(const std::wstring& Path);
};
