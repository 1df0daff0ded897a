// The host's texts on Windows: UTF-16 to and from CP1251 (the project's one table), UTF-8 and
// WTF-8; a typed folder trimmed as Windows trims names; the system's error texts; the running program's own file. Used by the host services
// (platform/win32) and the window (ui/win32) alike.
#pragma once

#include <string>
#include <string_view>

#include "host/win32/windows.h"

namespace host::win32 {

// CP1251 <-> UTF-16 through the project's one table (core/cp1251.h). Characters CP1251 lacks
// travel escaped, so a host text comes back unchanged, lone surrogates included.
std::wstring WideFromCp1251(std::string_view cp1251);
std::string Cp1251FromWide(std::wstring_view wide);

// UTF-8 <-> UTF-16, for texts that pass through unchanged (command lines, console output).
// Utf8FromWide gives U+FFFD for a lone surrogate; WideFromUtf8 reads WTF-8 (WideFromWtf8), so a
// wide text carried as Wtf8FromWide's bytes comes back unchanged, lone surrogates included.
std::wstring WideFromUtf8(std::string_view utf8);
std::string Utf8FromWide(std::wstring_view wide);

// UTF-16 <-> WTF-8: UTF-8 that also carries lone surrogates (in the 3-byte form UTF-8 would give
// them), so any wide name, even one no UTF-8 can spell, comes back unchanged:
// WideFromWtf8(Wtf8FromWide(x)) == x for any code units x. The host paths of a copy block (its
// journal's records) are the WTF-8 of the wide long-form paths. Bytes that are no WTF-8 (never
// made by Wtf8FromWide) come back as U+FFFD.
std::string Wtf8FromWide(std::wstring_view wide);
std::wstring WideFromWtf8(std::string_view wtf8);

// A destination typed or given as Windows itself takes a name: the blanks and dots at the end of
// each name of the path cut off ("c:\app \sub.\" gives "c:\app\sub\"), since the "\\?\" form
// that NativePath gives skips that trimming and would make folders that Explorer cannot open.
// "." and ".." stay; a name of only blanks and dots becomes empty (the separators around it then
// count as one). A path already in the "\\?\" form is taken as written; separators stay as they
// are.
std::wstring TrimFolderNames(std::wstring_view path);

// The running program's own file, however long (up to the 32,767 characters of the longest
// path); empty when the system does not say (GetLastError tells why). host::ExecutablePath gives
// the same as UTF-8.
std::wstring ModulePath();

// The system's text for an error code (from GetLastError, or an HRESULT), without the trailing
// full stop and line break; "error 0x...." when the system has no text for it. SystemText gives it
// as the system wrote it, ErrorText as CP1251 for the installer's messages.
std::wstring SystemText(DWORD code);
std::string ErrorText(DWORD code);

}  // namespace host::win32
