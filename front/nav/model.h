// The navigation model: what the instrument shows for an aircraft at a position,
// with a station tuned and a course selected. VOR radials and localiser bearings are
// geodesics on the WGS 84 ellipsoid; glideslope angles and slant ranges are taken in
// three dimensions.
#pragma once

#include <GeographicLib/Geocentric.hpp>
#include <GeographicLib/LocalCartesian.hpp>

#include <array>

#include "navaid.h"

namespace nav {

// The instrument's receiver units and its dots (the marks at 22 and 44 pixels).
constexpr double LateralFullScale = 127;   // units of the lateral deviation at full scale
constexpr double VerticalFullScale = 119;  // units of the glideslope deviation at full scale
constexpr double LateralUnitsPerDot = 22 / 0.35;             // 62.86: the bar moves 0.35 px a unit
// The glideslope dots stand 22 rows apart; the pointer moves 88 rows over 239 units
// and is drawn at whole pixels, on the centre ring from 0 units.
constexpr double VerticalUnitsPerDot = 22 * 239.0 / 88;  // 59.75, as the host takes glideslope_dots
// Full scale in degrees.
constexpr double VorFullScaleDeg = 10;
constexpr double GlideslopeFullScaleDeg = 0.7;
// A localiser's width where no runway threshold is known: the angle off course that
// is full scale.
constexpr double FallbackLocalizerHalfWidthDeg = 2.5;

// The aircraft and its receiver's settings.
struct Aircraft {
    Position position;
    double heading = 0;  // degrees magnetic
    double course = 0;   // the selected course, degrees magnetic
};

// What the instrument shows, in its own variables and in pilot units, and the
// geometry it was worked out from.
struct Indication {
    // The instrument's variables (receiver units).
    double heading = 0;     // degrees
    double course = 0;      // degrees
    double deviation = 0;   // -127..127; positive puts the bar left of the course pointer
                            // (the aircraft is right of the course line)
    double glideslope = 0;  // -119..119; positive puts the pointer below the centre
                            // (the aircraft is above the glideslope)
    double distance = -1;   // miles; -1 (the miles flag in view) when no DME is received
    int nav = 0;            // 1 while the navigation signal is received
    int gs = 0;             // 1 while the glideslope signal is received

    // Pilot units: dots, with the signs of the units above.
    double deviationDots = 0;
    double glideslopeDots = 0;
    bool dmeReceived = false;

    // The geometry.
    double bearingFromStation = 0;  // VOR: the radial; localiser: the bearing from its antenna; degrees magnetic
    double offCourseDeg = 0;        // angle of the aircraft right (+) of the course line, seen from the station
    bool toStation = false;         // VOR: the selected course leads to the station
    bool backCourse = false;        // localiser: the aircraft is behind the antenna
    double elevationDeg = 0;        // angle of the aircraft above the horizontal at the glideslope
                                    // antenna (a VOR: at the station)
    double aboveGlideslopeDeg = 0;  // elevationDeg minus the glideslope's angle
    double groundRangeNm = 0;       // to the station, along the ellipsoid
    double slantRangeNm = 0;        // to the DME (the station where there is none), in a straight line
};

// A receiver tuned to one station. Building it does the work that depends only on
// the station; indicate() is then cheap.
class Receiver {
public:
    explicit Receiver(Station station);

    const Station& station() const { return station_; }
    Indication indicate(const Aircraft& aircraft) const;

private:
    Indication indicateVor(const Aircraft& aircraft, Indication indication) const;
    Indication indicateLocalizer(const Aircraft& aircraft, Indication indication) const;

    Station station_;
    GeographicLib::LocalCartesian atStation_;     // east, north, up at the VOR or localiser antenna
    GeographicLib::LocalCartesian atGlideslope_;  // the same at the glideslope antenna
    std::array<double, 3> dme_{};                 // the DME antenna, earth-centred
};

}  // namespace nav
