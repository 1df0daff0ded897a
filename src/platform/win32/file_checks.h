// The checks a copy block makes on Windows before it writes anything: room on the volume, files
// that can be replaced (not folders, not read-only, not in use by a program, which the Restart
// Manager names where it can), folders that can be made. Paths are wide long-form paths; every
// *why is CP1251, the system's text and, after "; ", what the user can do (core/messages.h):
// close the program, clear the read-only mark, get the rights, choose another folder.
#pragma once

#include <string>

#include "core/ports.h"
#include "host/win32/windows.h"

namespace platform::win32 {

// The room on the volume of path's nearest existing folder: GetDiskFreeSpaceExW's bytes free to
// this user, the volume as GetVolumePathNameW names it ("C:\", shown without the long-form
// prefix) with its serial number as the id, the cluster as the unit.
bool SpaceNative(const std::wstring& native, core::VolumeSpace* space, std::string* why);

// True when nothing is at path, or a file that could be replaced now: opened for writing and
// deleting without sharing (and closed again, unchanged). A folder, a read-only file, a file in
// use each give false with the reason.
bool CanReplaceNative(const std::wstring& native, std::string* why);

// Why the file at path is in use: the system's text for a sharing violation, then what to do:
// close the programs the Restart Manager names as holding it, or, when it names none (Wine, an
// older system, a file held by a service it cannot see), the program that holds the file.
std::string InUseReason(const std::wstring& native);

// True when every missing folder of path could be made: each part that exists is a folder, and
// the innermost existing one takes new entries (a uniquely named folder, or, when nothing is
// missing, a file, is made there and removed at once).
bool CanMakeFoldersNative(const std::wstring& native, std::string* why);

}  // namespace platform::win32
