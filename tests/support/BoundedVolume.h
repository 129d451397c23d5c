// The guard of every free-space run in a test or benchmark: the volume that
// holds the folder must be no larger than the image the caller made. It asks
// for the volume's whole size, not its free space, so that this machine's own
// disk is refused as surely when it is full as when it is empty.
#pragma once

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <string>

inline bool VolumeWithin(const std::wstring& Folder, uint64_t MaxTotal)
{
    ULARGE_INTEGER Avail{}, Total{}, Free{};
    if (!GetDiskFreeSpaceExW((Folder + L"\\").c_str(), &Avail, &Total, &Free)) {
        std::fprintf(stderr, "refusing: the size of the volume cannot be read\n");
        return false;
    }
    if (Total.QuadPart == 0 || Total.QuadPart > MaxTotal) {
        std::fprintf(stderr, "refusing: the volume holds %llu bytes, more than the %llu of the image\n",
                     (unsigned long long)Total.QuadPart, (unsigned long long)MaxTotal);
        return false;
    }
    return true;
}
