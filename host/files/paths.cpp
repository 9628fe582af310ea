/*
 * Turns the UTF-8 names a user gives into the wide names that file calls take, and Windows error
 * numbers into text. systemPath refuses empty and device names while the name is still as typed,
 * and only then makes it absolute and adds the long-form prefix. nativePath reworks that result
 * for the rename call. Refusals are thrown as FileError without the name, which the caller puts in
 * front. Nothing is kept between calls.
 */
#include "host/files/paths.h"

#include <windows.h>

#include <cctype>
#include <string_view>
#include <vector>

namespace host {

std::wstring wideText(const std::string& utf8)
{
    // The conversion call treats a length of zero as an error, so empty text is answered here.
    if (utf8.empty())
        return {};
    // The first call only measures. The length is passed explicitly, so no terminator is counted
    // and an embedded zero does not end the text. With flags 0, malformed UTF-8 does not make the
    // call fail.
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), length);
    return wide;
}

std::string utf8Text(const std::wstring& wide)
{
    if (wide.empty())
        return {};
    // Measured first, then converted, as in wideText. For CP_UTF8 the last two arguments, the
    // default character and its flag, must be null or the call fails.
    const int length =
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), length, nullptr,
                        nullptr);
    return utf8;
}

namespace {

std::string upper(std::string_view text)
{
    // Each byte goes through unsigned char because toupper is undefined for negative values, which
    // the bytes of non-ASCII UTF-8 would be where char is signed.
    std::string result(text);
    for (char& c : result)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return result;
}

// The device that Windows reads the last part of `path` as, or "" for a file. The
// device rule looks at the name before its first dot or colon, trailing spaces dropped.
std::string deviceName(const std::string& path)
{
    // Only the last part counts. The drive of a name without slashes, as in "C:nul", must go
    // before the cut at the colon below, or "C" would be left and the device missed.
    const auto slash = path.find_last_of("/\\");
    std::string_view name(path);
    if (slash != std::string::npos)
        name.remove_prefix(slash + 1);
    else if (name.size() >= 2 && name[1] == ':')
        name.remove_prefix(2);
    // For "logs/nul .txt" the cut leaves "nul ", the trim "nul", and upper gives "NUL". Trimming
    // has to follow the cut, which is what exposes the space.
    name = name.substr(0, name.find_first_of(".:"));
    while (!name.empty() && name.back() == ' ')
        name.remove_suffix(1);
    const std::string base = upper(name);
    if (base == "CON" || base == "PRN" || base == "AUX" || base == "NUL" || base == "CONIN$" || base == "CONOUT$")
        return base;
    // The length test keeps plain "COM" a file name. "COM10" is one too, since its number "10" is
    // neither a single digit nor a superscript, which takes two bytes in UTF-8.
    if ((base.rfind("COM", 0) == 0 || base.rfind("LPT", 0) == 0) && base.size() >= 4) {
        const std::string_view number = std::string_view(base).substr(3);
        // A digit, or a superscript one, two or three (which Windows also reads as a port).
        if ((number.size() == 1 && std::isdigit(static_cast<unsigned char>(number[0]))) || number == "\xC2\xB9" ||
            number == "\xC2\xB2" || number == "\xC2\xB3")
            return base;
    }
    return {};
}

bool startsWith(const std::wstring& text, const wchar_t* prefix)
{
    return text.rfind(prefix, 0) == 0;
}

}  // namespace

std::wstring systemPath(const std::string& path)
{
    if (path.empty())
        throw FileError("the name is empty");
    if (path.rfind("\\\\.\\", 0) == 0 || path.rfind("//./", 0) == 0)
        throw FileError("it is a device path, not a file");
    // Checked before any prefix is added, since the long form switches the device rule off and
    // would create a real file called nul. Names already in the long form pass through this check
    // too.
    const std::string device = deviceName(path);
    if (!device.empty())
        throw FileError(device + " is the name of a device, not of a file");
    const std::wstring wide = wideText(path);
    // Windows takes a long-form name literally, so it is returned just as it was given.
    if (startsWith(wide, L"\\\\?\\"))
        return wide;
    std::vector<wchar_t> full(MAX_PATH);
    for (;;) {
        const DWORD length = GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
        if (length == 0)
            throw FileError(windowsErrorText(GetLastError()));
        // On success the length excludes the terminator and is below the buffer size. Otherwise it
        // is the size needed, and the loop tries again with more room.
        if (length < full.size()) {
            const std::wstring absolute(full.data(), length);
            // Mixed slashes such as "\\./" pass the first device check and show up only here, once
            // normalised. This must precede the next test, which these names would also match.
            if (startsWith(absolute, L"\\\\.\\"))
                throw FileError("it is a device path, not a file");
            // For a share, \\server\share\f loses its two leading backslashes and becomes
            // \\?\UNC\server\share\f.
            if (startsWith(absolute, L"\\\\"))
                return L"\\\\?\\UNC\\" + absolute.substr(2);
            return L"\\\\?\\" + absolute;
        }
        full.resize(length + 1);
    }
}

std::wstring nativePath(const std::wstring& systemPath)
{
    return startsWith(systemPath, L"\\\\?\\") ? L"\\??\\" + systemPath.substr(4) : systemPath;
}

std::string windowsErrorText(unsigned long error)
{
    const char* meaning = nullptr;
    switch (error) {
    case ERROR_FILE_NOT_FOUND: meaning = "no such file"; break;
    case ERROR_PATH_NOT_FOUND: meaning = "no such folder"; break;
    case ERROR_ACCESS_DENIED: meaning = "access denied"; break;
    case ERROR_SHARING_VIOLATION: meaning = "the file is in use by another program"; break;
    case ERROR_LOCK_VIOLATION: meaning = "part of the file is locked by another program"; break;
    case ERROR_INVALID_NAME: meaning = "not a valid file name"; break;
    case ERROR_FILENAME_EXCED_RANGE: meaning = "the name is too long"; break;
    case ERROR_BUFFER_OVERFLOW: meaning = "the name is too long"; break;
    case ERROR_DIRECTORY: meaning = "not a folder"; break;
    case ERROR_DISK_FULL: meaning = "the disk is full"; break;
    case ERROR_HANDLE_DISK_FULL: meaning = "the disk is full"; break;
    case ERROR_WRITE_PROTECT: meaning = "the disk is write-protected"; break;
    case ERROR_NOT_READY: meaning = "the drive is not ready"; break;
    case ERROR_FILE_EXISTS: meaning = "a file of that name exists"; break;
    case ERROR_ALREADY_EXISTS: meaning = "a file of that name exists"; break;
    case ERROR_BAD_EXE_FORMAT: meaning = "not a valid Windows image for this machine"; break;
    case ERROR_BAD_FORMAT: meaning = "not a valid Windows image"; break;
    case ERROR_MOD_NOT_FOUND: meaning = "a library it needs is missing"; break;
    case ERROR_PROC_NOT_FOUND: meaning = "a routine it imports is missing from its library"; break;
    case ERROR_DLL_INIT_FAILED: meaning = "its entry routine reported failure"; break;
    case ERROR_NOACCESS: meaning = "the loader met memory it may not read"; break;
    case ERROR_NOT_ENOUGH_MEMORY: meaning = "not enough memory"; break;
    case ERROR_OUTOFMEMORY: meaning = "not enough memory"; break;
    case ERROR_INVALID_ADDRESS: meaning = "its image cannot be placed in memory"; break;
    case ERROR_INVALID_PARAMETER: meaning = "Windows refused the request as malformed"; break;
    default: break;
    }
    if (meaning != nullptr)
        return std::string(meaning) + " (Windows error " + std::to_string(error) + ")";
    // Numbers without wording above get the system's own message. Inserts are ignored because no
    // arguments are supplied for them. On failure the length is 0, which leads to the fallback
    // text below.
    wchar_t text[256] = {};
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                        static_cast<DWORD>(error), 0, text, 256, nullptr);
    std::string described = utf8Text(std::wstring(text, length));
    // System messages usually end in a full stop and a line break, which would split the line
    // before the number.
    while (!described.empty() && (described.back() == '\n' || described.back() == '\r' || described.back() == '.' ||
                                  described.back() == ' '))
        described.pop_back();
    if (described.empty())
        described = "an error Windows does not describe";
    return described + " (Windows error " + std::to_string(error) + ")";
}

}  // namespace host
