// The library's entry routine, found where the loader finds it: the PE header's
// entry point. It agrees to every notification and leaves the exported records alone.
#include <gtest/gtest.h>
#include <windows.h>

#include <thread>

#include "host/load/module.h"
#include "support/gau_path.h"
#include "support/record_words.h"

namespace {

using EntryRoutine = BOOL(WINAPI*)(HINSTANCE, DWORD, LPVOID);

// Each test gets its own freshly loaded module. The tests copy the words of both exported records,
// call into the module, then compare, so one altered word in either record shows up.
class Entry : public ::testing::Test {
protected:
    host::GaugeModule module{testing_support::gauPath(), host::LoadMode::Run};

    // A loaded module's handle is its base address, so the headers are read in place: the DOS
    // header gives the offset of the NT headers, and these give the entry point as an offset from
    // the base.
    EntryRoutine entry() const
    {
        const auto* base = static_cast<const unsigned char*>(module.handle());
        const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
        const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS32*>(base + dos->e_lfanew);
        const std::uint32_t rva = nt->OptionalHeader.AddressOfEntryPoint;
        // An EXPECT, since gtest's fatal ASSERT cannot be used in a function that returns a value.
        EXPECT_NE(rva, 0u);
        // checkCode takes an absolute address, hence the image base is added before the check.
        module.image().checkCode(module.image().base() + rva, "the entry point");
        return reinterpret_cast<EntryRoutine>(const_cast<unsigned char*>(base + rva));
    }
    std::vector<std::uint32_t> linkage() const { return record_words::words(module.linkage(), 8); }
    std::vector<std::uint32_t> imports() const { return record_words::words(module.importTable(), 4); }
};

TEST_F(Entry, ReturnsOneForEveryReasonAndChangesNeitherRecord)
{
    const auto linkageBefore = linkage();
    const auto importsBefore = imports();
    ASSERT_EQ(importsBefore, (std::vector<std::uint32_t>{0x0F, 0, 0, 0}));
    const EntryRoutine routine = entry();
    const auto handle = static_cast<HINSTANCE>(module.handle());
    // Windows defines reasons 0 to 3; the last three values are undefined ones, which must get the
    // same answer.
    for (DWORD reason : std::initializer_list<DWORD>{DLL_PROCESS_DETACH, DLL_PROCESS_ATTACH, DLL_THREAD_ATTACH,
                                                     DLL_THREAD_DETACH, 4, 0x80,
                                                     0xFFFFFFFF}) {
        SCOPED_TRACE(::testing::Message() << "reason " << reason);
        EXPECT_EQ(routine(handle, reason, nullptr), 1);
        // A null handle and a nonzero reserved argument must make no difference either.
        EXPECT_EQ(routine(nullptr, reason, reinterpret_cast<LPVOID>(1)), 1);
        EXPECT_EQ(linkage(), linkageBefore);
        EXPECT_EQ(imports(), importsBefore);
    }
}

TEST_F(Entry, ThreadsAndTheModuleRoutinesChangeNeitherRecord)
{
    const auto linkageBefore = linkage();
    const auto importsBefore = imports();
    std::thread([] {}).join();  // the loader tells the module of the thread's start and end
    module.linkage()->moduleInit();
    module.linkage()->moduleDeinit();
    EXPECT_EQ(linkage(), linkageBefore);
    EXPECT_EQ(imports(), importsBefore);
}

}  // namespace
