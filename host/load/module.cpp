#include "host/load/module.h"

#include "host/files/files.h"
#include "host/files/paths.h"
#include "host/play/containment.h"
#include "host/pe/exports.h"

#include <windows.h>

#include <cstring>
#include <vector>

namespace host {

void checkDllFile(const std::string& path)
{
    std::vector<unsigned char> head;
    try {
        head = readFileStart(path, 4096);
    } catch (const FileError& error) {
        throw ModuleError(error.what());
    }
    const std::size_t got = head.size();
    const std::string notDll = "'" + path + "' is not a 32-bit Windows DLL: ";
    if (got < sizeof(IMAGE_DOS_HEADER))
        throw ModuleError(notDll + "the file is too short");
    IMAGE_DOS_HEADER dos;
    std::memcpy(&dos, head.data(), sizeof dos);
    if (dos.e_magic != IMAGE_DOS_SIGNATURE)
        throw ModuleError(notDll + "no MZ header");
    if (dos.e_lfanew <= 0 || static_cast<std::size_t>(dos.e_lfanew) + sizeof(IMAGE_NT_HEADERS32) > got)
        throw ModuleError(notDll + "the PE header lies outside the first 4 KiB");
    IMAGE_NT_HEADERS32 nt;
    std::memcpy(&nt, head.data() + dos.e_lfanew, sizeof nt);
    if (nt.Signature != IMAGE_NT_SIGNATURE)
        throw ModuleError(notDll + "no PE signature");
    if (nt.FileHeader.Machine != IMAGE_FILE_MACHINE_I386 || nt.OptionalHeader.Magic != IMAGE_NT_OPTIONAL_HDR32_MAGIC)
        throw ModuleError(notDll + "it is not built for 32-bit x86");
    if ((nt.FileHeader.Characteristics & IMAGE_FILE_DLL) == 0)
        throw ModuleError(notDll + "it is a program, not a library");
}

GaugeModule::GaugeModule(const std::string& path, LoadMode mode) : path_(path)
{
    checkDllFile(path);
    const UINT oldMode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    const auto module = static_cast<HMODULE>(loadModuleContained(systemPath(path), mode == LoadMode::Run));
    const DWORD error = GetLastError();
    SetErrorMode(oldMode);
    if (module == nullptr)
        throw ModuleError("the system's loader refused '" + path + "': " + windowsErrorText(error));
    handle_ = module;
    try {
        image_ = mapView(module);
        // The export directory is read as data, checked: GetProcAddress trusts it and
        // faults on a malformed one.
        const PeDirectories directories = readDirectories(image_);
        const auto exported = [&](std::uint32_t ordinal) -> void* {
            for (const ExportEntry& entry : directories.exports) {
                if (entry.ordinal == ordinal && !entry.forwarded)
                    return reinterpret_cast<void*>(static_cast<std::uintptr_t>(image_.base() + entry.rva));
            }
            return nullptr;
        };
        void* importByOrdinal = exported(1);
        void* linkageByOrdinal = exported(2);
        if (importByOrdinal == nullptr)
            throw ModuleError("'" + path + "' does not export ImportTable (ordinal 1)");
        if (linkageByOrdinal == nullptr)
            throw ModuleError("'" + path + "' does not export Linkage (ordinal 2)");
        importTable_ = image_.data<gauge::ImportEntry>(importByOrdinal, "export ImportTable", Access::Writable);
        linkage_ = image_.data<LinkageHead>(linkageByOrdinal, "export Linkage");
    } catch (...) {
        unloadModuleContained(module);
        throw;
    }
}

GaugeModule::~GaugeModule()
{
    unloadModuleContained(handle_);
}

}  // namespace host
