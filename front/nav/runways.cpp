/*
 * Finds a runway's landing threshold by going through the airport file line by line until the
 * runway turns up. The state between lines is inAirport: the wanted airport's header row switches
 * it on, and the next header ends the search. runwayEnds splits a runway row into its two ends,
 * and the geodesic between them gives the direction in which the threshold is displaced. The views
 * in RunwayEnd point into the current line, so they must not outlive the callback.
 */
#include "runways.h"

#include <GeographicLib/Geodesic.hpp>

#include <array>

#include "fields.h"
#include "gzip_file.h"

namespace nav {
namespace {

// Row codes of the airport file.
constexpr std::string_view LandAirport = "1", SeaplaneBase = "16", Heliport = "17", LandRunway = "100";

struct RunwayEnd {
    std::string_view number;
    double latitude = 0, longitude = 0, displacedM = 0;
};

// A runway row's two ends, or nothing when the row is damaged.
std::optional<std::array<RunwayEnd, 2>> runwayEnds(std::string_view row)
{
    std::array<std::string_view, 26> fields{};
    std::size_t count = 0;
    while (count < fields.size()) {
        const std::string_view field = nextField(row);
        if (field.empty())
            break;
        fields[count++] = field;
    }
    // The second end starts at field 8 + 9 = 17 and its displaced threshold is field 20, so a row
    // needs at least 21 fields.
    if (count < 21)
        return std::nullopt;
    std::array<RunwayEnd, 2> ends;
    for (int end = 0; end < 2; ++end) {
        const std::size_t at = 8 + 9 * end;  // each end: number, latitude, longitude, displaced threshold, ...
        const auto latitude = numberOf<double>(fields[at + 1]);
        const auto longitude = numberOf<double>(fields[at + 2]);
        const auto displaced = numberOf<double>(fields[at + 3]);
        if (!latitude || !longitude || !displaced)
            return std::nullopt;
        ends[end] = {fields[at], *latitude, *longitude, *displaced};
    }
    return ends;
}

}  // namespace

std::optional<Threshold> findThreshold(const std::string& airportFile, std::string_view airport,
                                       std::string_view runway)
{
    std::optional<Threshold> found;
    bool inAirport = false;
    forEachLine(airportFile, [&](std::string_view line, int) {
        std::string_view rest = line;
        const std::string_view code = nextField(rest);
        if (code == LandAirport || code == SeaplaneBase || code == Heliport) {
            if (inAirport)
                return false;  // past the airport's rows
            nextField(rest);   // elevation
            nextField(rest);   // (unused)
            nextField(rest);   // (unused)
            inAirport = nextField(rest) == airport;
            return true;
        }
        if (!inAirport || code != LandRunway)
            return true;
        const auto ends = runwayEnds(line);
        // A damaged row is passed over, so its runway counts as not listed.
        if (!ends)
            return true;
        for (int end = 0; end < 2; ++end) {
            if ((*ends)[end].number != runway)
                continue;
            const RunwayEnd& near = (*ends)[end];
            const RunwayEnd& far = (*ends)[1 - end];
            const GeographicLib::Geodesic& earth = GeographicLib::Geodesic::WGS84();
            double azimuth, backAzimuth, latitude, longitude;
            // The azimuth at this end points to the other one, so Direct moves the threshold down
            // the runway by displacedM metres; with 0 it stays at the runway's end.
            earth.Inverse(near.latitude, near.longitude, far.latitude, far.longitude, azimuth, backAzimuth);
            earth.Direct(near.latitude, near.longitude, azimuth, near.displacedM, latitude, longitude);
            found = Threshold{latitude, longitude};
            return false;
        }
        return true;
    });
    return found;
}

}  // namespace nav
