// A recorded flight path: points with a time, a position and perhaps a heading, read
// from GPX 1.1 (track points with <time> and <ele>, a heading from a <course> or
// <heading> in the point's extensions, degrees true) or from CSV (time, latitude,
// longitude, altitude in feet, magnetic heading).
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

// A track that cannot be read; the text names the file and the point or line.
struct TrackError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct TrackPoint {
    double time = 0;  // seconds from the track's first point
    double latitude = 0, longitude = 0;  // degrees, north and east positive
    double altitudeFt = 0;               // above mean sea level
    std::optional<double> heading;       // degrees, of the track's reference
};

struct RecordedTrack {
    enum class Reference { True, Magnetic };

    std::vector<TrackPoint> points;  // at least one, each later than the one before
    Reference headingReference = Reference::True;

    double duration() const { return points.back().time; }

    // Reads a .gpx or .csv file, by its extension.
    static RecordedTrack load(const std::string& path);
    static RecordedTrack parseGpx(const std::string& text, const std::string& source);
    static RecordedTrack parseCsv(const std::string& text, const std::string& source);
};

// Seconds since 1970-01-01T00:00:00Z of an XML Schema dateTime
// ("2024-05-01T12:00:00Z", "2024-05-01T14:00:00.25+02:00"; no zone is UTC), or
// nothing when the text is not one.
std::optional<double> parseUtcTime(const std::string& text);
