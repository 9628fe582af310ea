// The floating-point control and status words of both units, read and set directly.
#pragma once

#include <cstdint>
#include <ostream>

namespace transforms_test {

inline std::uint16_t x87Control()
{
    std::uint16_t word;
    asm volatile("fnstcw %0" : "=m"(word));
    return word;
}

inline std::uint16_t x87Status()
{
    std::uint16_t word;
    asm volatile("fnstsw %0" : "=m"(word));
    return word;
}

inline void setX87Control(std::uint16_t word)
{
    asm volatile("fnclex\n\tfldcw %0" : : "m"(word));  // no pending exception may meet an unmasked one
}

inline std::uint32_t mxcsr()
{
    std::uint32_t word;
    asm volatile("stmxcsr %0" : "=m"(word));
    return word;
}

inline void setMxcsr(std::uint32_t word)
{
    asm volatile("ldmxcsr %0" : : "m"(word));
}

inline constexpr std::uint16_t X87InvalidMask = 0x0001;       // control word IM; status word IE
inline constexpr std::uint16_t X87PrecisionBits = 0x0300;     // 00: 24 bits, 10: 53 bits, 11: 64 bits
inline constexpr std::uint32_t SseInvalidMask = 0x0080;       // MXCSR IM
inline constexpr std::uint32_t SseFlags = 0x003F;             // MXCSR exception flags; bit 0 IE

struct FpuModes {
    const char* name;
    std::uint16_t x87;
    std::uint32_t sse;
};

inline void PrintTo(const FpuModes& modes, std::ostream* out)
{
    *out << modes.name;
}

inline constexpr FpuModes Plain{"53-bit precision, exceptions masked", 0x027F, 0x1F80};
inline constexpr FpuModes Direct3D{"24-bit precision, exceptions masked", 0x007F, 0x1F80};
inline constexpr FpuModes Trapping{"24-bit precision, invalid operation unmasked in both units", 0x007E, 0x1F00};

// What one call left behind: its result and both units' words.
struct CallOutcome {
    double result;
    std::uint16_t x87ControlAfter, x87StatusAfter;
    std::uint32_t mxcsrAfter;
};

// Calls `routine` with the units in `modes` and the exception flags clear, then
// restores what was there before.
template <class Routine>
CallOutcome callIn(const FpuModes& modes, Routine routine)
{
    const std::uint16_t savedX87 = x87Control();
    const std::uint32_t savedSse = mxcsr();
    setMxcsr(modes.sse & ~SseFlags);
    setX87Control(modes.x87);
    CallOutcome outcome;
    outcome.result = routine();
    outcome.x87ControlAfter = x87Control();
    outcome.x87StatusAfter = x87Status();
    outcome.mxcsrAfter = mxcsr();
    setX87Control(savedX87);
    setMxcsr(savedSse & ~SseFlags);
    return outcome;
}

}  // namespace transforms_test
