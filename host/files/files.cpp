#include "host/files/files.h"

#include "host/files/handle.h"
#include "host/files/paths.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>

namespace host {

namespace {

// The longest name of one file that file systems take (in UTF-16 units).
constexpr std::size_t MaxNameLength = 255;

// The system path of `path`; a failure said after `cannot`, and a folder refused
// where a file must be.
std::wstring namedFile(const std::string& path, const std::string& cannot, bool refuseFolder)
{
    std::wstring name;
    try {
        name = systemPath(path);
    } catch (const FileError& error) {
        throw FileError(cannot + error.what());
    }
    const DWORD attributes = refuseFolder ? GetFileAttributesW(name.c_str()) : INVALID_FILE_ATTRIBUTES;
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        throw FileError(cannot + "it is a folder");
    return name;
}

bool markForDeletion(HANDLE handle, bool deleteIt)
{
    FILE_DISPOSITION_INFO disposition{static_cast<BOOLEAN>(deleteIt)};
    return SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof disposition) != 0;
}

// Renames the open file onto `target` (a system path), replacing what is there.
bool renameOnto(HANDLE handle, const std::wstring& target)
{
    const std::wstring name = nativePath(target);
    std::vector<unsigned char> buffer(sizeof(FILE_RENAME_INFO) + name.size() * sizeof(wchar_t));
    auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    rename->ReplaceIfExists = TRUE;
    rename->RootDirectory = nullptr;
    rename->FileNameLength = static_cast<DWORD>(name.size() * sizeof(wchar_t));
    std::memcpy(rename->FileName, name.data(), name.size() * sizeof(wchar_t));
    return SetFileInformationByHandle(handle, FileRenameInfo, rename, static_cast<DWORD>(buffer.size())) != 0;
}

struct PendingFile {
    Handle handle;  // open, marked for deletion
    std::wstring target;
    std::string path;
};

struct Replacement {
    bool deferred = false;
    std::vector<PendingFile> pending;
    std::vector<std::function<void()>> reports;  // run when every pending file is in place
    unsigned written = 0;
};

Replacement& replacement()
{
    static Replacement state;
    return state;
}

// How long a rename waits for the target to be free while nobody else replaces it.
// Wine refuses to replace a file that any process holds open, and a concurrent
// writer of the same target holds it for a moment after its own rename: many
// writers at once queue, one rename at a time, for as long as the queue lasts on
// a busy machine. So the wait starts again whenever another writer's file has
// taken the target's place; only a target that stays held, unchanged, is an error.
constexpr ULONGLONG RenameWaitMs = 2000;

// What tells one file at the target from the next, read without opening it (an open
// handle would hold the target too): its times and size.
struct TargetFile {
    std::uint64_t created = 0;
    std::uint64_t written = 0;
    std::uint64_t size = 0;
    bool operator==(const TargetFile&) const = default;
};

std::uint64_t fromHalves(DWORD high, DWORD low)
{
    return (static_cast<std::uint64_t>(high) << 32) | low;
}

TargetFile targetFile(const std::wstring& target)
{
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(target.c_str(), GetFileExInfoStandard, &data))
        return {};
    return {fromHalves(data.ftCreationTime.dwHighDateTime, data.ftCreationTime.dwLowDateTime),
            fromHalves(data.ftLastWriteTime.dwHighDateTime, data.ftLastWriteTime.dwLowDateTime),
            fromHalves(data.nFileSizeHigh, data.nFileSizeLow)};
}

void commit(PendingFile& file)
{
    const std::string cannot = "cannot write '" + file.path + "': ";
    if (!markForDeletion(file.handle.get(), false))
        throw FileError(cannot + windowsErrorText(GetLastError()));
    ULONGLONG since = GetTickCount64();
    TargetFile seen = targetFile(file.target);
    for (DWORD pause = 1; !renameOnto(file.handle.get(), file.target); pause = std::min<DWORD>(pause * 2, 50)) {
        const DWORD error = GetLastError();
        const bool busy = error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION;
        if (const TargetFile now = targetFile(file.target); now != seen) {
            seen = now;  // another writer got its turn: the queue moves
            since = GetTickCount64();
        }
        if (!busy || GetTickCount64() - since > RenameWaitMs) {
            markForDeletion(file.handle.get(), true);
            throw FileError(cannot + windowsErrorText(error));
        }
        Sleep(pause);
    }
    file.handle.reset();
}

// A target that exists and is no file (a device such as /dev/full, a pipe, a
// folder) is refused: replacing it would not write it, or not as asked.
void refuseNonFile(const std::wstring& name, const std::string& cannot)
{
    const Handle existing = ownHandle(CreateFileW(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!existing)
        return;  // nothing there yet (or nothing that can be looked at: the write will say)
    const DWORD type = GetFileType(existing.get());
    if (type != FILE_TYPE_DISK)
        throw FileError(cannot + (type == FILE_TYPE_PIPE ? "it is a pipe" : "it is a device") +
                        ", not a file (- writes to standard output)");
    BY_HANDLE_FILE_INFORMATION information{};
    if (GetFileInformationByHandle(existing.get(), &information) &&
        (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        throw FileError(cannot + "it is a folder");
}

}  // namespace

std::vector<unsigned char> readFileStart(const std::string& path, std::size_t limit)
{
    const std::string cannot = "cannot open '" + path + "': ";
    const std::wstring name = namedFile(path, cannot, true);
    const Handle file = ownHandle(CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                               nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file)
        throw FileError(cannot + windowsErrorText(GetLastError()));
    // Room for the file as it is now, never more than asked for.
    LARGE_INTEGER size{};
    const std::uint64_t known = GetFileSizeEx(file.get(), &size) ? static_cast<std::uint64_t>(size.QuadPart) : limit;
    std::vector<unsigned char> bytes(static_cast<std::size_t>(std::min<std::uint64_t>(limit, known)));
    limit = bytes.size();
    std::size_t got = 0;
    while (got < limit) {
        DWORD read = 0;
        const DWORD want = static_cast<DWORD>(std::min<std::size_t>(limit - got, 1u << 20));
        if (!ReadFile(file.get(), bytes.data() + got, want, &read, nullptr))
            throw FileError("cannot read '" + path + "': " + windowsErrorText(GetLastError()));
        if (read == 0)
            break;
        got += read;
    }
    bytes.resize(got);
    return bytes;
}

std::uint64_t fileSize(const std::string& path)
{
    const std::string cannot = "cannot read the size of '" + path + "': ";
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(namedFile(path, cannot, false).c_str(), GetFileExInfoStandard, &data))
        throw FileError(cannot + windowsErrorText(GetLastError()));
    return fromHalves(data.nFileSizeHigh, data.nFileSizeLow);
}

void checkOutputTarget(const std::string& path)
{
    const std::string cannot = "cannot write '" + path + "': ";
    refuseNonFile(namedFile(path, cannot, false), cannot);
}

void replaceFile(const std::string& path, const std::vector<unsigned char>& bytes)
{
    const std::string cannot = "cannot write '" + path + "': ";
    const std::wstring target = namedFile(path, cannot, false);
    refuseNonFile(target, cannot);
    const std::size_t folderEnd = target.find_last_of(L'\\') + 1;
    const std::wstring name = target.substr(folderEnd);
    if (name.size() > MaxNameLength)
        throw FileError(cannot + "the name is too long (" + std::to_string(name.size()) + " characters; at most " +
                        std::to_string(MaxNameLength) + ")");

    // The temporary name is short enough whatever the target's length.
    Replacement& state = replacement();
    const std::wstring partial = target.substr(0, folderEnd) + name.substr(0, MaxNameLength - 32) + L".partial-" +
                                 std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++state.written);
    PendingFile file{ownHandle(CreateFileW(partial.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                                            FILE_ATTRIBUTE_NORMAL, nullptr)),
                     target, path};
    if (!file.handle) {
        const DWORD error = GetLastError();
        // A file that cannot be created where its folder would be: the folder is missing.
        throw FileError(cannot + windowsErrorText(error == ERROR_FILE_NOT_FOUND ? ERROR_PATH_NOT_FOUND : error));
    }
    if (!markForDeletion(file.handle.get(), true)) {
        const DWORD error = GetLastError();
        file.handle.reset();
        DeleteFileW(partial.c_str());
        throw FileError(cannot + windowsErrorText(error));
    }
    // From here on, closing the handle (or the end of the process) removes the file.
    std::size_t done = 0;
    while (done < bytes.size()) {
        DWORD wrote = 0;
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 24));
        if (!WriteFile(file.handle.get(), bytes.data() + done, chunk, &wrote, nullptr) || wrote == 0)
            throw FileError(cannot + windowsErrorText(GetLastError()));
        done += wrote;
    }
    if (state.deferred)
        state.pending.push_back(std::move(file));
    else
        commit(file);
}

void deferFileReplacement()
{
    replacement().deferred = true;
}

void commitReplacedFiles()
{
    std::vector<PendingFile> pending = std::move(replacement().pending);
    std::vector<std::function<void()>> reports = std::move(replacement().reports);
    replacement().pending.clear();
    replacement().reports.clear();
    for (PendingFile& file : pending)
        commit(file);
    for (const auto& report : reports)
        report();
}

void whenReplaced(std::function<void()> report)
{
    Replacement& state = replacement();
    if (state.pending.empty())
        report();
    else
        state.reports.push_back(std::move(report));
}

}  // namespace host
