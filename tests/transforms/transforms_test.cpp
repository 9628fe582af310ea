// The shipped module's transforms through our host: every worked example to the
// last bit, in the floating-point modes a host may leave behind; no invalid
// operation and no change of a control word; no byte of the image written; the
// one call back into the host; and NavValid's four bytes.
#include <gtest/gtest.h>
#include <windows.h>

#include <functional>

#include "fpu.h"
#include "host/guard/faults.h"
#include "host/play/evaluate.h"
#include "worked_examples.h"

namespace transforms_test {
namespace {

using gauge::ModuleVar;

class Transforms : public Installed {
protected:
    // How a transform is called: plain, or inside some floating-point setting.
    using Invoke = std::function<double(const TransformSite&, ModuleVar*)>;

    double plainCall(const TransformSite& site, ModuleVar* var) { return inputAt(hosted, site).transform(var); }

    // Every worked example through `invoke`, each with its value in the input's own record.
    void expectWorkedExamples(const Invoke& invoke)
    {
        for (const CourseCase& c : CourseCases) {
            SCOPED_TRACE(::testing::Message() << "CourseRelativeAngle, heading " << c.heading << ", course " << c.course);
            hosted.services.variables.set(81, c.heading);
            ModuleVar* var = inputAt(hosted, CourseRelativeAngle).var;
            var->value = c.course;
            EXPECT_TRUE(sameDouble(invoke(CourseRelativeAngle, var), c.expected));
        }
        for (const DrumCase& c : DrumCases) {
            for (int i = 0; i < 6; ++i) {
                SCOPED_TRACE(::testing::Message() << DrumSites[i].name << "(" << c.value << ")");
                ModuleVar* var = inputAt(hosted, DrumSites[i]).var;
                var->value = c.value;
                EXPECT_TRUE(sameDouble(invoke(DrumSites[i], var), c.expected[i]));
            }
        }
        for (const ValueCase& c : ValueCases) {
            SCOPED_TRACE(::testing::Message() << c.site.name << "(" << c.value << ")");
            ModuleVar* var = inputAt(hosted, c.site).var;
            var->value = c.value;
            EXPECT_TRUE(sameDouble(invoke(c.site, var), c.expected));
        }
        for (const NavCase& c : NavCases) {
            SCOPED_TRACE(::testing::Message() << "NavValid, signal " << c.signal << ", upper bytes " << c.upperBytes);
            ModuleVar* var = inputAt(hosted, NavValid).var;
            putSignal(*var, c.signal, c.upperBytes);
            EXPECT_TRUE(sameDouble(invoke(NavValid, var), c.expected));
        }
    }
};

TEST_F(Transforms, WorkedExamplesToTheLastBit)
{
    expectWorkedExamples([&](const TransformSite& site, ModuleVar* var) { return plainCall(site, var); });
}

// ---------------------------------------------------------------- floating-point modes

// A call in `modes` gives the expected bits, raises no invalid operation (with the
// exception masked its flag stays clear; unmasked, a trap would end the program
// with a line naming the call) and leaves both control words as they were.
class FloatingPointModes : public Transforms, public ::testing::WithParamInterface<FpuModes> {
protected:
    double callInModes(const TransformSite& site, ModuleVar* var)
    {
        const FpuModes modes = GetParam();
        const gauge::ValueTransform transform = inputAt(hosted, site).transform;
        host::RunningModuleCode running(std::string(site.name) + " in " + modes.name);
        const CallOutcome outcome = callIn(modes, [&] { return transform(var); });
        EXPECT_EQ(outcome.x87ControlAfter, modes.x87) << site.name << " changed the x87 control word";
        EXPECT_EQ(outcome.mxcsrAfter & ~SseFlags, modes.sse) << site.name << " changed the SSE control word";
        EXPECT_EQ(outcome.x87StatusAfter & X87InvalidMask, 0) << site.name << " raised x87 invalid-operation";
        EXPECT_EQ(outcome.mxcsrAfter & 1u, 0u) << site.name << " raised SSE invalid-operation";
        return outcome.result;
    }
};

TEST_P(FloatingPointModes, WorkedExamplesGiveTheSameBits)
{
    host::containModuleFaults();
    expectWorkedExamples([&](const TransformSite& site, ModuleVar* var) { return callInModes(site, var); });
}

TEST_P(FloatingPointModes, ExtremeValuesRaiseNothingAndGiveWhatPlainModesGive)
{
    host::containModuleFaults();
    hosted.services.variables.set(81, 45.0);
    for (const TransformSite& site : AllTransforms) {
        if (site.position == NavValid.position)
            continue;  // an integer input: no floating-point value reaches it
        for (double value : {NaN, Inf, -Inf, 1e300, -1e300}) {
            SCOPED_TRACE(::testing::Message() << site.name << "(" << value << ")");
            ModuleVar* var = inputAt(hosted, site).var;
            var->value = value;
            const double plain = plainCall(site, var);
            var->value = value;
            EXPECT_TRUE(sameDouble(callInModes(site, var), plain));
        }
        // The heading, read through the host, meets the same values.
        if (site.position == CourseRelativeAngle.position) {
            for (double heading : {NaN, Inf, -Inf, 1e300, -1e300}) {
                SCOPED_TRACE(::testing::Message() << "CourseRelativeAngle, heading " << heading);
                hosted.services.variables.set(81, heading);
                ModuleVar* var = inputAt(hosted, site).var;
                var->value = 10.0;
                const double plain = plainCall(site, var);
                EXPECT_TRUE(sameDouble(callInModes(site, var), plain));
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, FloatingPointModes, ::testing::Values(Plain, Direct3D, Trapping),
                         [](const ::testing::TestParamInfo<FpuModes>& info) {
                             return std::string(info.index == 0 ? "Plain" : info.index == 1 ? "Direct3D" : "Trapping");
                         });

// ---------------------------------------------------------------- the module's image

// The bytes that a host service wrote during the calls recorded: the value of each
// record refreshed or bound, and the hostRecord of the chain head at install.
struct Written {
    std::uint32_t address, length;
};

class Image : public Transforms {
protected:
    std::vector<unsigned char> snapshot() const
    {
        const auto* base = static_cast<const unsigned char*>(hosted.module.handle());
        return {base, base + hosted.module.image().size()};
    }

    std::vector<Written> writtenByHost() const
    {
        std::vector<Written> written;
        for (const host::ServiceCall& call : hosted.services.calls) {
            if (call.slot == gauge::BindVarSlot || call.slot == gauge::RefreshVarSlot)
                written.push_back({call.arguments[0] + static_cast<std::uint32_t>(offsetof(ModuleVar, value)), 8});
            if (call.slot == gauge::InstallChainSlot)
                written.push_back({call.arguments[0] + static_cast<std::uint32_t>(offsetof(gauge::StaticImageElement, hostRecord)), 4});
        }
        return written;
    }

    // Runs `work` between two snapshots; every byte that differs must be one the host wrote.
    void expectOnlyHostWrites(const std::string& what, const std::function<void()>& work)
    {
        hosted.services.calls.clear();
        hosted.services.recording = true;
        const std::vector<unsigned char> before = snapshot();
        work();
        const std::vector<unsigned char> after = snapshot();
        hosted.services.recording = false;
        const std::vector<Written> written = writtenByHost();
        const std::uint32_t base = hosted.module.image().base();
        for (std::size_t i = 0; i < before.size(); ++i) {
            if (before[i] == after[i])
                continue;
            const std::uint32_t address = base + static_cast<std::uint32_t>(i);
            bool byHost = false;
            for (const Written& w : written)
                byHost = byHost || (address >= w.address && address < w.address + w.length);
            EXPECT_TRUE(byHost) << what << " wrote the image at +0x" << std::hex << i;
        }
    }
};

TEST_F(Image, NoRoutineAndNoTransformWritesIt)
{
    // A fresh gauge: install again writes what the host writes and nothing more.
    expectOnlyHostWrites("QueryGauge", [&] { hosted.query(); });
    expectOnlyHostWrites("InstallGauge", [&] { hosted.install(7); });
    expectOnlyHostWrites("InitializeGauge", [&] { hosted.initialize(); });
    expectOnlyHostWrites("UpdateGauge", [&] { hosted.update(); });
    expectOnlyHostWrites("GenerateGauge", [&] { hosted.generate(3); });
    expectOnlyHostWrites("DrawGauge", [&] { hosted.draw(); });
    for (const TransformSite& site : AllTransforms) {
        for (double value : {0.0, 123.4, -13.7, NaN, 2147483648000.0}) {
            const host::Input& input = inputAt(hosted, site);
            hosted.services.variables.set(input.var->varId, value);
            hosted.services.variables.store(*input.var);  // the host's own write, before the snapshot
            expectOnlyHostWrites(std::string(site.name) + "(" + std::to_string(value) + ")",
                                 [&] { input.transform(input.var); });
        }
    }
    expectOnlyHostWrites("KillGauge", [&] { hosted.kill(); });
}

// ---------------------------------------------------------------- calls into the host

TEST_F(Transforms, CourseRelativeAngleRefreshesTheHeadingOnceAndNothingElseCallsTheHost)
{
    EXPECT_EQ(headingVar->varId, 81u);
    hosted.services.recording = true;
    for (const TransformSite& site : AllTransforms) {
        SCOPED_TRACE(site.name);
        hosted.services.calls.clear();
        call(site, 12.0);
        if (site.position == CourseRelativeAngle.position) {
            ASSERT_EQ(hosted.services.calls.size(), 1u);
            EXPECT_EQ(hosted.services.calls[0].slot, gauge::RefreshVarSlot);
            EXPECT_EQ(hosted.services.calls[0].arguments,
                      std::vector<std::uint32_t>{static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(headingVar))});
        } else {
            EXPECT_TRUE(hosted.services.calls.empty()) << "called the host " << hosted.services.calls.size() << " times";
        }
    }
}

TEST_F(Transforms, CourseRelativeAngleUsesTheCourseHeldOnEntry)
{
    // A host whose RefreshVar also rewrites the course record it was handed.
    ModuleVar* course = inputAt(hosted, CourseRelativeAngle).var;
    hosted.services.onCall = [&](const host::ServiceCall& serviceCall) {
        if (serviceCall.slot == gauge::RefreshVarSlot)
            course->value = 80.0;
    };
    hosted.services.variables.set(81, 90.0);
    EXPECT_TRUE(sameDouble(call(CourseRelativeAngle, 30.0), 60.0));  // 90 - 30, not 90 - 80
    EXPECT_EQ(course->value, 80.0) << "the host's write did not happen, so the case shows nothing";

    // The same with the other element's record: both arrow and bar use this routine.
    const host::Input& bar = hosted.records.chain.at(3).inputs.at(2);
    ASSERT_EQ(bar.transform, inputAt(hosted, CourseRelativeAngle).transform);
    course = bar.var;
    bar.var->value = 100.0;
    EXPECT_TRUE(sameDouble(bar.transform(bar.var), 350.0));  // 90 - 100 + 360
}

TEST_F(Transforms, CourseRelativeAngleReadsTheHeadingThatRefreshVarLeft)
{
    // The heading in the store changes between calls; HeadingVar is stale until refreshed.
    hosted.services.variables.set(81, 10.0);
    EXPECT_TRUE(sameDouble(call(CourseRelativeAngle, 0.0), 10.0));
    hosted.services.variables.set(81, 250.0);
    EXPECT_TRUE(sameDouble(call(CourseRelativeAngle, 0.0), 250.0));
    EXPECT_EQ(headingVar->value, 250.0);
}

// ---------------------------------------------------------------- NavValid's four bytes

TEST_F(Transforms, NavValidReadsOnlyTheFirstFourBytesOfValue)
{
    // A record whose value ends half-way into a page that cannot be read: reading
    // more than four bytes of it faults, and the fault ends the program naming this test.
    host::containModuleFaults();
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    const DWORD page = system.dwPageSize;
    auto* pages = static_cast<unsigned char*>(VirtualAlloc(nullptr, 2 * page, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    ASSERT_NE(pages, nullptr);
    DWORD old = 0;
    ASSERT_TRUE(VirtualProtect(pages + page, page, PAGE_NOACCESS, &old));
    auto* var = reinterpret_cast<ModuleVar*>(pages + page - offsetof(ModuleVar, value) - 4);
    var->varId = 43;

    const gauge::ValueTransform navValid = inputAt(hosted, NavValid).transform;
    for (std::int32_t signal : {0, 1, -1, INT32_MIN, 0x100}) {
        SCOPED_TRACE(signal);
        std::memcpy(&var->value, &signal, 4);
        host::RunningModuleCode running("NavValid with value ending at an unreadable page");
        EXPECT_TRUE(sameDouble(navValid(var), signal == 0 ? 0.0 : 1.0));
    }
    VirtualFree(pages, 0, MEM_RELEASE);
}

}  // namespace
}  // namespace transforms_test
