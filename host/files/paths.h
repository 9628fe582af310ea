// File names as the user gave them: UTF-8 inside the host, wide characters at the
// Windows API, and refused where Windows would take them for something other than
// a file (a device such as NUL or COM1).
#pragma once

#include <string>

#include "host/files/errors.h"

namespace host {

std::wstring wideText(const std::string& utf8);
std::string utf8Text(const std::wstring& wide);

// The name that the Windows API is given for `path`: its full path in the long
// form (\\?\C:\... or \\?\UNC\server\...), so that neither the length limit of
// ordinary paths nor the rule that turns NUL or COM1 into a device applies. A
// name that the user's Windows would read as a device (NUL, CON, AUX, PRN,
// COM0-9, LPT0-9, CONIN$, CONOUT$, with any extension, or a \\.\ path) is
// refused with a FileError that says so (without the name, which the caller
// puts first: "cannot open 'nul.gau': NUL is the name of a device ...").
std::wstring systemPath(const std::string& path);

// The same name in the form the native API takes (\??\C:\...).
std::wstring nativePath(const std::wstring& systemPath);

// What a Windows error number means for a file, in our words, with the number.
std::string windowsErrorText(unsigned long error);

}  // namespace host
