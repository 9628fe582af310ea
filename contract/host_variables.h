// The host's simulation variables that this kind of gauge reads and the events its
// course knob sends, by the host's numbers, and the companion-bitmap rule that
// pairs a picture with its second one.
#pragma once

#include <cstdint>

#include "contract/records.h"

namespace gauge {

namespace var {
inline constexpr std::uint32_t Heading = 81;        // degrees
inline constexpr std::uint32_t Course = 45;         // selected course, degrees
inline constexpr std::uint32_t Deviation = 40;      // lateral deviation
inline constexpr std::uint32_t Glideslope = 41;     // glideslope deviation
inline constexpr std::uint32_t Distance = 31;       // miles
inline constexpr std::uint32_t NavSignal = 43;      // 32-bit integer, non-zero while received
inline constexpr std::uint32_t GlideslopeSignal = 44;  // 0 or 1
}  // namespace var

// The course knob's events: course down and course up by one degree.
namespace event {
inline constexpr std::uint32_t CourseDown = 0x1007E;
inline constexpr std::uint32_t CourseUp = 0x1007F;
}  // namespace event

// A sprite's mask, a strip's window and an icon's second state are the bitmap
// that follows the element's own by three ids; no record names it.
inline constexpr std::uint32_t CompanionOffset = 3;
constexpr std::uint32_t companionBitmap(std::uint32_t bitmapId) { return bitmapId + CompanionOffset; }

}  // namespace gauge
