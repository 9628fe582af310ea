// The readers' common part: points checked one by one as they are read.
#pragma once

#include <optional>
#include <string>

#include "flights/track.h"

class TrackPoints {
public:
    explicit TrackPoints(RecordedTrack::Reference reference) { track_.headingReference = reference; }

    // The next point, its time in seconds from any origin; `where` names it in errors
    // (a number or a position out of range, a time not later than the point before).
    void add(double absoluteTime, double latitude, double longitude, double altitudeFt,
             std::optional<double> heading, const std::string& where);
    // The track; `none` says what was missing when there is no point.
    RecordedTrack finish(const std::string& source, const std::string& none);

private:
    RecordedTrack track_;
    double start_ = 0;
};
