// The largest side of a panel, in pixels, that either tool draws or asks for: a
// picture's --size, a session's frame, a scenario's animation; and how far from the
// design picture's origin, either way, a click point may lie.
#pragma once

namespace commandline {

inline constexpr int MaxPanelSide = 8192;

}  // namespace commandline
