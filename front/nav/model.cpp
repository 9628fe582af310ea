#include "model.h"

#include <GeographicLib/Geodesic.hpp>

#include <algorithm>
#include <cmath>

namespace nav {
namespace {

constexpr double FeetToMetres = 0.3048;
constexpr double MetresPerNm = 1852;
constexpr double Degrees = 180 / M_PI;

// A VOR's signal is lost in the cone above it: within this angle of the vertical.
constexpr double ConeOfConfusionDeg = 40;
// A localiser's standard coverage: 25 nm within 10 degrees of the course line, 17 nm
// within 35 degrees, 10 nm beyond; behind the antenna the same about the back course.
constexpr double LocalizerNarrowSectorDeg = 10, LocalizerWideSectorDeg = 35;
constexpr double LocalizerNarrowRangeNm = 25, LocalizerWideRangeNm = 17, LocalizerOuterRangeNm = 10;
// A glideslope's coverage: its published range, within 8 degrees of the course, from
// 0.45 to 1.75 times its angle above the horizontal.
constexpr double GlideslopeSectorDeg = 8, GlideslopeLowRatio = 0.45, GlideslopeHighRatio = 1.75;

// The angle within -180..180.
double wrap180(double angle)
{
    angle = std::fmod(angle, 360.0);
    if (angle > 180)
        angle -= 360;
    else if (angle <= -180)
        angle += 360;
    return angle;
}

double wrap360(double angle)
{
    angle = std::fmod(angle, 360.0);
    return angle < 0 ? angle + 360 : angle;
}

double clampedUnits(double angle, double fullScaleAngle, double fullScaleUnits)
{
    return std::clamp(angle / fullScaleAngle, -1.0, 1.0) * fullScaleUnits;
}

std::array<double, 3> earthCentred(const Position& at)
{
    std::array<double, 3> xyz;
    GeographicLib::Geocentric::WGS84().Forward(at.latitude, at.longitude, at.altitudeFt * FeetToMetres, xyz[0],
                                                xyz[1], xyz[2]);
    return xyz;
}

GeographicLib::LocalCartesian localFrameAt(const Position& at)
{
    return GeographicLib::LocalCartesian(at.latitude, at.longitude, at.altitudeFt * FeetToMetres);
}

// The aircraft's angle above the horizontal plane at an antenna.
double elevationFrom(const GeographicLib::LocalCartesian& antenna, const Position& at)
{
    double east, north, up;
    antenna.Forward(at.latitude, at.longitude, at.altitudeFt * FeetToMetres, east, north, up);
    return std::atan2(up, std::hypot(east, north)) * Degrees;
}

}  // namespace

Receiver::Receiver(Station station)
    : station_(std::move(station)),
      atStation_(localFrameAt(station_.primary.position)),
      atGlideslope_(localFrameAt(station_.glideslope ? station_.glideslope->position : station_.primary.position)),
      dme_(earthCentred(station_.dme ? station_.dme->position : station_.primary.position))
{
}

Indication Receiver::indicate(const Aircraft& aircraft) const
{
    Indication indication;
    indication.heading = aircraft.heading;
    indication.course = aircraft.course;

    const Position& at = aircraft.position;
    const Position& station = station_.primary.position;
    double metres, azimuth, backAzimuth;
    GeographicLib::Geodesic::WGS84().Inverse(station.latitude, station.longitude, at.latitude, at.longitude, metres,
                                             azimuth, backAzimuth);
    indication.groundRangeNm = metres / MetresPerNm;
    indication.bearingFromStation = wrap360(azimuth - station_.variation);

    const std::array<double, 3> aircraftXyz = earthCentred(at);
    indication.slantRangeNm =
        std::hypot(aircraftXyz[0] - dme_[0], aircraftXyz[1] - dme_[1], aircraftXyz[2] - dme_[2]) / MetresPerNm;
    if (station_.dme && indication.slantRangeNm <= station_.dme->rangeNm) {
        indication.dmeReceived = true;
        indication.distance = std::max(0.0, indication.slantRangeNm - station_.dme->dmeBiasNm);
    }

    indication = station_.isLocalizer() ? indicateLocalizer(aircraft, indication) : indicateVor(aircraft, indication);
    indication.deviationDots = indication.deviation / LateralUnitsPerDot;
    indication.glideslopeDots = indication.glideslope / VerticalUnitsPerDot;
    return indication;
}

Indication Receiver::indicateVor(const Aircraft& aircraft, Indication indication) const
{
    // The course line runs through the station along the selected course. The bar
    // shows where it lies, from either side of the station: off the radial on the
    // FROM side, off its reciprocal on the TO side.
    const double fromCourse = wrap180(indication.bearingFromStation - aircraft.course);
    indication.toStation = std::abs(fromCourse) > 90;
    indication.offCourseDeg = indication.toStation ? wrap180(aircraft.course + 180 - indication.bearingFromStation)
                                                   : fromCourse;
    indication.elevationDeg = elevationFrom(atStation_, aircraft.position);
    const bool overStation = indication.elevationDeg > 90 - ConeOfConfusionDeg;
    if (indication.slantRangeNm <= station_.primary.rangeNm && !overStation) {
        indication.nav = 1;
        indication.deviation = clampedUnits(indication.offCourseDeg, VorFullScaleDeg, LateralFullScale);
    }
    return indication;
}

Indication Receiver::indicateLocalizer(const Aircraft& aircraft, Indication indication) const
{
    // The approach comes from the side opposite the course's direction; behind the
    // antenna (the back course) the same side of the centre line gives the same
    // sensing, so the bar stays right with the front course selected.
    const double bearingTrue = wrap360(indication.bearingFromStation + station_.variation);
    const double front = wrap180(station_.primary.courseTrue + 180 - bearingTrue);
    indication.backCourse = std::abs(front) > 90;
    indication.offCourseDeg = indication.backCourse ? wrap180(bearingTrue - station_.primary.courseTrue) : front;

    const double offLine = std::abs(indication.offCourseDeg);
    const double range = offLine <= LocalizerNarrowSectorDeg ? LocalizerNarrowRangeNm
                         : offLine <= LocalizerWideSectorDeg ? LocalizerWideRangeNm
                                                             : LocalizerOuterRangeNm;
    if (indication.groundRangeNm <= range) {
        indication.nav = 1;
        indication.deviation =
            clampedUnits(indication.offCourseDeg, station_.localizerHalfWidth, LateralFullScale);
    }

    if (!station_.glideslope)
        return indication;
    const Navaid& glideslope = *station_.glideslope;
    indication.elevationDeg = elevationFrom(atGlideslope_, aircraft.position);
    indication.aboveGlideslopeDeg = indication.elevationDeg - glideslope.glideslopeAngle;
    double metres, azimuth, backAzimuth;
    GeographicLib::Geodesic::WGS84().Inverse(glideslope.position.latitude, glideslope.position.longitude,
                                             aircraft.position.latitude, aircraft.position.longitude, metres, azimuth,
                                             backAzimuth);
    const bool inSector = std::abs(wrap180(glideslope.courseTrue + 180 - azimuth)) <= GlideslopeSectorDeg;
    const bool inElevation = indication.elevationDeg >= GlideslopeLowRatio * glideslope.glideslopeAngle &&
                             indication.elevationDeg <= GlideslopeHighRatio * glideslope.glideslopeAngle;
    if (inSector && inElevation && metres <= glideslope.rangeNm * MetresPerNm) {
        indication.gs = 1;
        indication.glideslope =
            clampedUnits(indication.aboveGlideslopeDeg, GlideslopeFullScaleDeg, VerticalFullScale);
    }
    return indication;
}

}  // namespace nav
