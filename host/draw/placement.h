// Where an element's input values put its pictures: the host's placement rules,
// shared by evaluation listings and the compositor.
#pragma once

#include "contract/host_variables.h"

namespace host {

// A moving image's strip offset: window row r shows strip row offset + r. The
// value's place in min..max is the offset's place in 0..(strip - window); the
// host does not clamp, so a value outside the range shows rows beyond the strip.
inline double stripOffset(double value, double minValue, double maxValue, int stripHeight,
                          int windowHeight)
{
    if (!(maxValue != minValue))
        return 0.0;  // an empty range leaves the strip at its top
    return (value - minValue) / (maxValue - minValue) * (stripHeight - windowHeight);
}

// An icon's picture for its input: 0 shows bitmap N, 1 shows N + 3. Our host
// shows nothing for any other value, so a flag is never drawn by a guess.
inline constexpr unsigned IconHidden = 0;
inline unsigned iconBitmap(unsigned bitmapId, double imageNumber)
{
    if (imageNumber == 0.0)
        return bitmapId;
    if (imageNumber == 1.0)
        return gauge::companionBitmap(bitmapId);
    return IconHidden;
}

}  // namespace host
