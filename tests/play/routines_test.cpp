// The seven gauge routines against our recording host: which services each one
// calls, in which order, with which arguments, and what it returns.
#include <gtest/gtest.h>
#include <windows.h>

#include <functional>

#include "host/play/hosted_gauge.h"
#include "support/gau_path.h"
#include "support/record_words.h"

namespace {

using namespace gauge;
using host::ServiceCall;
using record_words::address;

// A distinct result for every service, so that a routine returning the wrong one shows.
std::uint32_t chosenResult(std::uint32_t slot)
{
    // The slot sits between two fixed parts: slot 0x10 gives 0x5A00103C. Results stay distinct
    // while slots are below 0x10000, above which the shifted slot would run into the 0x5A byte.
    return 0x5A000000u | slot << 8 | 0x3C;
}

class Routines : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (std::uint32_t slot : {QueryChainSlot, InstallChainSlot, InitializeChainSlot, UpdateChainSlot,
                                   GenerateChainSlot, DrawChainSlot, KillChainSlot, SetUpMouseAreasSlot,
                                   AttachMouseAreasSlot, DetachMouseAreasSlot, BindVarSlot, RefreshVarSlot})
            hosted.services.results[slot] = chosenResult(slot);
        hosted.services.recording = true;
    }

    // The calls recorded since the last look, and the record cleared.
    std::vector<ServiceCall> take()
    {
        // A moved-from vector is valid but its content is unspecified, so the clear() is what
        // guarantees that the next look starts empty.
        std::vector<ServiceCall> calls = std::move(hosted.services.calls);
        hosted.services.calls.clear();
        return calls;
    }

    // The same address seen as the full image element, which gives the tests access to its
    // hostRecord field.
    StaticImageElement* backgroundRecord() { return reinterpret_cast<StaticImageElement*>(background); }

    // Has to stay ahead of the two pointers below: members are initialised in the order of
    // declaration, and both read hosted.records. Each test gets a fixture, and so a hosted gauge,
    // of its own.
    host::HostedGauge hosted{testing_support::gauPath()};
    GaugeHeader* header = hosted.records.header;
    ElementHeader* background = hosted.records.chain.front().head;
};

// One expected service call, its arguments as the 32-bit words that were passed; pointers are
// converted with address().
struct Expected {
    ServiceSlot slot;
    std::vector<std::uint32_t> arguments;
};

void expectCalls(const std::vector<ServiceCall>& calls, const std::vector<Expected>& expected)
{
    // Guards the indexing below. An ASSERT in a helper leaves only the helper, so the calling test
    // goes on after a mismatch.
    ASSERT_EQ(calls.size(), expected.size());
    for (std::size_t i = 0; i < calls.size(); ++i) {
        SCOPED_TRACE(::testing::Message() << "call " << i << " " << host::serviceName(expected[i].slot));
        // Comparing names makes a failure readable. The std::string forces a comparison of the
        // text; two char pointers would be compared as addresses.
        EXPECT_EQ(host::serviceName(calls[i].slot), std::string(host::serviceName(expected[i].slot)));
        EXPECT_EQ(calls[i].arguments, expected[i].arguments);
    }
}

TEST_F(Routines, ChainOnlyRoutinesHandOnBackgroundAndReturnTheResult)
{
    const struct {
        const char* routine;
        std::function<std::uint32_t()> call;
        ServiceSlot slot;
    } cases[] = {
        {"QueryGauge", [&] { return hosted.query(); }, QueryChainSlot},
        {"InitializeGauge", [&] { return hosted.initialize(); }, InitializeChainSlot},
        {"UpdateGauge", [&] { return hosted.update(); }, UpdateChainSlot},
        {"DrawGauge", [&] { return hosted.draw(); }, DrawChainSlot},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.routine);
        EXPECT_EQ(c.call(), chosenResult(c.slot));
        // take() empties the record, so each case sees its own single call and an extra one would
        // fail the count.
        expectCalls(take(), {{c.slot, {address(background)}}});
    }
}

TEST_F(Routines, InstallAndGenerateHandOnTheHostsWordUnchanged)
{
    // The edges of signed and unsigned range: a routine that tested the word, narrowed it or did
    // arithmetic on it would alter at least one of them.
    for (std::uint32_t word : {0u, 1u, 0x7FFFFFFFu, 0x80000000u, 0xDEADBEEFu, 0xFFFFFFFFu}) {
        SCOPED_TRACE(::testing::Message() << "word 0x" << std::hex << word);
        EXPECT_EQ(hosted.generate(word), chosenResult(GenerateChainSlot));
        expectCalls(take(), {{GenerateChainSlot, {address(background), word}}});

        // InstallGauge makes further calls after this one; only the first carries the host's word,
        // and the next test covers the rest.
        hosted.install(word);
        const auto calls = take();
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ(calls[0].slot, InstallChainSlot);
        EXPECT_EQ(calls[0].arguments, (std::vector<std::uint32_t>{address(background), word}));
    }
}

TEST_F(Routines, InstallMakesFourCallsInOrderAndReturnsTheAttachResult)
{
    // The result is that of the last of the four calls; those of the first three are dropped.
    EXPECT_EQ(hosted.install(0x1234), chosenResult(AttachMouseAreasSlot));
    const auto calls = take();
    ASSERT_EQ(calls.size(), 4u);
    // The addresses of these two records are not known beforehand, so they are taken from the
    // calls themselves. The comparison below therefore proves that SetUpMouseAreas and
    // AttachMouseAreas get the same list, while HeadingVar, there compared with itself, is
    // examined separately afterwards.
    const std::uint32_t headingVar = calls[1].arguments.at(0);
    const std::uint32_t list = calls[2].arguments.at(0);
    expectCalls(calls, {
                           {InstallChainSlot, {address(background), 0x1234}},
                           {BindVarSlot, {headingVar}},
                           {SetUpMouseAreasSlot, {list, address(header), hosted.services.hostRecordValue() + 4}},
                           {AttachMouseAreasSlot, {list, address(header)}},
                       });

    // HeadingVar: a record of its own in the module's writable data, bound to variable 81.
    const host::ImageView& image = hosted.module.image();
    // checkData() reports by throwing, so no exception means that the whole record lies in the
    // module's data with the access asked for.
    EXPECT_NO_THROW(image.checkData(headingVar, sizeof(ModuleVar), host::Access::Writable, "HeadingVar"));
    const auto* var = record_words::pointer<ModuleVar>(headingVar);
    EXPECT_EQ(var->varId, 81u);
    EXPECT_EQ(var->reservedA, 0u);
    EXPECT_EQ(var->reservedB, 0u);
    for (const host::Element& element : hosted.records.chain) {
        for (const host::Input& input : element.inputs)
            EXPECT_NE(address(input.var), headingVar) << "HeadingVar is an input of element " << element.position;
    }
    EXPECT_NO_THROW(image.checkData(list, 7 * sizeof(MouseRect), host::Access::ReadOnly, "MouseAreaList"));
}

TEST_F(Routines, SetUpReceivesHostRecordPlusFourAsStoredByTheTimeBindVarReturns)
{
    // Read before any hook is set: the first case expects the host's InstallChain to store this
    // same value again.
    const std::uint32_t stored = hosted.services.hostRecordValue();
    // Expected is the stored value plus 4 in 32-bit arithmetic: 0x00C0FFEE gives 0x00C0FFF2, and
    // 0xFFFFFFFE wraps round to 2. The stores during BindVar show that the field is read after
    // that call and not kept from InstallChain.
    const struct {
        const char* what;
        ServiceSlot storeDuring;  // the service during which the test's hook stores `value`
        std::optional<std::uint32_t> value;
        std::uint32_t expected;
    } cases[] = {
        {"our InstallChain's own value", InstallChainSlot, std::nullopt, stored + 4},
        {"a value stored during BindVar", BindVarSlot, 0x00C0FFEE, 0x00C0FFF2},
        {"zero", InstallChainSlot, 0, 4},
        {"0xFFFFFFFE, which wraps", BindVarSlot, 0xFFFFFFFE, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        hosted.services.onCall = [&](const ServiceCall& call) {
            // Without a value the hook leaves alone what InstallChain stored. The zero case relies
            // on the hook running after InstallChain's own store, which would otherwise overwrite
            // the 0.
            if (call.slot == c.storeDuring && c.value)
                backgroundRecord()->hostRecord = *c.value;
        };
        hosted.install(0);
        const auto calls = take();
        ASSERT_EQ(calls.size(), 4u);
        ASSERT_EQ(calls[2].slot, SetUpMouseAreasSlot);
        EXPECT_EQ(calls[2].arguments.at(2), c.expected);
    }
}

TEST_F(Routines, KillDetachesThenKillsTheChain)
{
    // Install runs first to learn the address of the mouse list. Its take() also clears the
    // record, so only the calls of the kill are compared below.
    hosted.install(0);
    const std::uint32_t list = take().at(2).arguments.at(0);
    // The result comes from KillChain, the second call; that of DetachMouseAreas is dropped.
    EXPECT_EQ(hosted.kill(), chosenResult(KillChainSlot));
    expectCalls(take(), {{DetachMouseAreasSlot, {list, address(header)}}, {KillChainSlot, {address(background)}}});
}

TEST_F(Routines, QueryFollowsTheHeaderWhereTheOthersTakeTheRootList)
{
    // Point the header at the second element's list for a moment.
    ElementList* second = hosted.records.chain[1].list;
    DWORD old = 0;
    // The header lies in memory that is not writable, so its protection is lifted for the swap.
    // `old` receives the former protection, to be put back afterwards.
    ASSERT_TRUE(VirtualProtect(header, sizeof *header, PAGE_READWRITE, &old));
    const ElementList* root = header->elements;
    header->elements = second;
    hosted.query();
    hosted.draw();
    // Restored before the comparison and while the page is still writable, so the gauge is whole
    // again whatever the check finds.
    header->elements = root;
    VirtualProtect(header, sizeof *header, old, &old);
    // Query received the second element's entry, while Draw, called with the same altered header,
    // still passed the background.
    expectCalls(take(), {{QueryChainSlot, {address(second->entry)}}, {DrawChainSlot, {address(background)}}});
}

// ---------------------------------------------------------------- a second service table

std::vector<std::uint32_t> secondCalls;

// Has to match the signature and the __stdcall convention that the gauge uses for this slot, as
// the callee removes the arguments from the stack. A plain function carries no state, so it
// records in the global secondCalls.
std::uint32_t __stdcall secondQuery(ElementHeader* chain)
{
    secondCalls.push_back(address(chain));
    return 0x2222;
}

std::uint32_t __stdcall secondBindVar(ModuleVar* var)
{
    secondCalls.push_back(address(var));
    return 0x3333;
}

TEST_F(Routines, ASecondTableInImportTableReceivesTheNextCall)
{
    // The second table: our host's slots, with its own QueryChain and BindVar.
    std::vector<void*> second(static_cast<void**>(hosted.services.table()),
                              static_cast<void**>(hosted.services.table()) + host::ServiceSlotCount);
    // Slots are byte offsets into a table of 4-byte pointers, so dividing by 4 gives the index.
    second[QueryChainSlot / 4] = reinterpret_cast<void*>(&secondQuery);
    second[BindVarSlot / 4] = reinterpret_cast<void*>(&secondBindVar);
    void* const first = hosted.serviceImport().hostPointer;
    secondCalls.clear();

    EXPECT_EQ(hosted.query(), chosenResult(QueryChainSlot));
    // Only the pointer changes, between two calls. A routine that kept the table's address from an
    // earlier call would still return the first host's result.
    hosted.serviceImport().hostPointer = second.data();
    EXPECT_EQ(hosted.query(), 0x2222u);
    hosted.serviceImport().hostPointer = first;
    EXPECT_EQ(hosted.query(), chosenResult(QueryChainSlot));
    EXPECT_EQ(secondCalls, (std::vector<std::uint32_t>{address(background)}));
    // Of the three queries, the first and the last reached the first host.
    EXPECT_EQ(take().size(), 2u);

    // Swapped while InstallGauge runs: the calls after the swap go to the second table.
    secondCalls.clear();
    // The swap happens inside the first service call, so a routine that read the table pointer
    // once on entry would send BindVar to the first host.
    hosted.services.onCall = [&](const ServiceCall& call) {
        if (call.slot == InstallChainSlot)
            hosted.serviceImport().hostPointer = second.data();
    };
    hosted.install(0);
    hosted.serviceImport().hostPointer = first;
    const auto calls = take();
    // Three and not four: BindVar went to secondBindVar, which does not record here. The other
    // slots of the second table are copies of the first host's, so their calls still arrive in its
    // record.
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].slot, InstallChainSlot);
    EXPECT_EQ(calls[1].slot, SetUpMouseAreasSlot);
    EXPECT_EQ(calls[2].slot, AttachMouseAreasSlot);
    ASSERT_EQ(secondCalls.size(), 1u);  // BindVar, with HeadingVar
    EXPECT_EQ(record_words::pointer<ModuleVar>(secondCalls[0])->varId, 81u);
}

}  // namespace
