// Changes a test makes from the Linux side while the program works: Wine
// cannot make a link, and a rename under Wine of a link to a folder moves
// the folder it leads to, not the link.
#pragma once

#include <string>

// The Linux path of a Wine path on Z: (as FixtureFolder gives them).
std::string UnixPathOfWine(const std::wstring& Path);

// Moves Folder aside (to Folder + ".away") and puts the pre-made Linux link
// Link in its place, with a Linux mv, and returns once Wine sees the link
// there. Throws std::runtime_error when that does not happen within 10 s.
void SwapForLinkOnLinuxSide(const std::wstring& Folder, const std::wstring& Link);
