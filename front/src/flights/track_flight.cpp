/*
 * Flies a recorded track past a tuned station and gives the instrument's values at a time. The
 * constructor settles a magnetic heading for each point, from the record or else from the
 * direction of the track. valuesAt then interpolates position and heading in aircraftAt, lets the
 * receiver work out its indication and names the results by control. The points keep the track's
 * rising times, on which the search and the division rely.
 */
#include "flights/track_flight.h"

#include <GeographicLib/Geodesic.hpp>

#include <algorithm>
#include <cmath>

namespace {

constexpr double StandingStillMetres = 1;  // closer points give the track no direction

double wrap360(double angle)
{
    // fmod keeps the sign, so -30 stays -30 until 360 is added to give 330; 360 itself becomes 0.
    angle = std::fmod(angle, 360.0);
    return angle < 0 ? angle + 360 : angle;
}

// From `from` towards `to` the short way round, by `fraction` of the turn.
double turnBetween(double from, double to, double fraction)
{
    const double turn = to - from - 360.0 * std::round((to - from) / 360.0);
    return wrap360(from + fraction * turn);
}

// The direction of the track through each point, degrees true: the geodesic from the
// point before to the point after (at the ends, the point itself); north for a track
// that never moves.
std::vector<double> trackDirections(const std::vector<TrackPoint>& points)
{
    const GeographicLib::Geodesic& earth = GeographicLib::Geodesic::WGS84();
    std::vector<std::optional<double>> directions(points.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
        // The indexes are clamped at both ends. A track of one point compares it with itself, gets
        // no distance and ends up facing north.
        const TrackPoint& before = points[i == 0 ? 0 : i - 1];
        const TrackPoint& after = points[std::min(i + 1, points.size() - 1)];
        double metres = 0, start = 0, end = 0;
        earth.Inverse(before.latitude, before.longitude, after.latitude, after.longitude, metres, start, end);
        // A geodesic's bearing changes along its length, so the value halfway between its start
        // and end bearings stands for the point in between.
        if (metres >= StandingStillMetres)
            directions[i] = turnBetween(start, end, 0.5);
    }
    // Standing still, the aircraft keeps the direction it had; before it first moves,
    // the one it moves off in.
    const auto first = std::find_if(directions.begin(), directions.end(), [](const auto& d) { return d.has_value(); });
    // The first star reads the iterator, the second the optional.
    double direction = first != directions.end() ? **first : 0;
    std::vector<double> filled;
    for (const std::optional<double>& known : directions)
        filled.push_back(direction = known.value_or(direction));
    return filled;
}

}  // namespace

TrackFlight::TrackFlight(const RecordedTrack& track, nav::Receiver receiver, double course,
                         std::optional<double> variation)
    : receiver_(std::move(receiver)), course_(wrap360(course))
{
    // Read from the member, since the receiver parameter has already been moved from.
    const double east = variation.value_or(receiver_.station().variation);
    const std::vector<double> directions = trackDirections(track.points);
    for (std::size_t i = 0; i < track.points.size(); ++i) {
        const TrackPoint& point = track.points[i];
        double heading = point.heading.value_or(directions[i]);
        // Directions worked out from the track are true even if its recorded headings are
        // magnetic, so they are converted in either case. True 90 with 13 east becomes 77.
        if (!point.heading || track.headingReference == RecordedTrack::Reference::True)
            heading -= east;
        points_.push_back({point.time, {point.latitude, point.longitude, point.altitudeFt}, wrap360(heading)});
    }
}

nav::Aircraft TrackFlight::aircraftAt(double time) const
{
    // Before the first point and from the last one on, the aircraft is held at that end.
    const auto after = std::upper_bound(points_.begin(), points_.end(), time,
                                        [](double t, const Point& point) { return t < point.time; });
    if (after == points_.begin())
        return {points_.front().position, points_.front().heading, course_};
    if (after == points_.end())
        return {points_.back().position, points_.back().heading, course_};
    const Point& from = *(after - 1);
    const Point& to = *after;
    const double f = (time - from.time) / (to.time - from.time);
    const double eastward = to.position.longitude - from.position.longitude;
    // The short way round also holds across the 180 degree meridian: from 179 to -179 is 2
    // eastward, so f 0.75 gives 180.5, brought back to -179.5 below.
    const double longitude = from.position.longitude + f * (eastward - 360.0 * std::round(eastward / 360.0));
    const nav::Position position{from.position.latitude + f * (to.position.latitude - from.position.latitude),
                                 longitude > 180 ? longitude - 360 : longitude < -180 ? longitude + 360 : longitude,
                                 from.position.altitudeFt + f * (to.position.altitudeFt - from.position.altitudeFt)};
    return {position, turnBetween(from.heading, to.heading, f), course_};
}

std::map<std::string, double> TrackFlight::valuesAt(double time) const
{
    return instrumentValues(receiver_.indicate(aircraftAt(time)));
}

std::map<std::string, double> instrumentValues(const nav::Indication& shown)
{
    // Scenario::valuesAt passes this map on unchanged, so the keys must match the names that
    // keyframes use for the controls.
    return {{"heading", shown.heading},   {"course", shown.course}, {"deviation", shown.deviation},
            {"glideslope", shown.glideslope}, {"distance", shown.distance}, {"nav", shown.nav},
            {"gs", shown.gs}};
}
