/*
 * Loads recorded tracks and holds the checks their points must pass. RecordedTrack::load picks a
 * parser by extension, while TrackPoints gathers points through add and gives up the track through
 * finish. add turns absolute times into seconds from the first point and insists on rising times,
 * which the flight code needs for searching and interpolating.
 */
#include "flights/track.h"

#include <cctype>
#include <cmath>
#include <filesystem>

#include "support/input_file.h"
#include "flights/track_points.h"

namespace {

constexpr std::size_t MaxTrackBytes = 64 << 20;  // hours of points a second

// Reads exactly count digits. On failure value may be unset or half built, so it counts only after
// a true result.
bool digits(const std::string& text, std::size_t at, std::size_t count, int& value)
{
    if (at + count > text.size())
        return false;
    value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(text[i])))
            return false;
        value = value * 10 + (text[i] - '0');
    }
    return true;
}

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar.
long daysFromCivil(int year, int month, int day)
{
    // Years are counted from March, which puts the leap day last. For 2024-05-01 the era is 5, the
    // year of it 24 and the day of that year 61, so 730485 + 8827 - 719468 gives 19844 days.
    year -= month <= 2;
    const long era = (year >= 0 ? year : year - 399) / 400;
    const long yearOfEra = year - era * 400;
    const long dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const long dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

int daysInMonth(int year, int month)
{
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[month - 1];
}

}  // namespace

std::optional<double> parseUtcTime(const std::string& text)
{
    // YYYY-MM-DDThh:mm:ss[.fraction][Z|(+|-)hh:mm]
    int year, month, day, hour, minute, second;
    if (!digits(text, 0, 4, year) || text.size() < 19 || text[4] != '-' || !digits(text, 5, 2, month) ||
        text[7] != '-' || !digits(text, 8, 2, day) || text[10] != 'T' || !digits(text, 11, 2, hour) ||
        text[13] != ':' || !digits(text, 14, 2, minute) || text[16] != ':' || !digits(text, 17, 2, second))
        return std::nullopt;
    // The month is tested before daysInMonth uses it as an index. A leap second, written as 60, is
    // refused.
    if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month) || hour > 23 || minute > 59 ||
        second > 59)
        return std::nullopt;
    std::size_t at = 19;
    double fraction = 0;
    if (at < text.size() && text[at] == '.') {
        double scale = 0.1;
        const std::size_t first = ++at;
        for (; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])); ++at, scale /= 10)
            fraction += (text[at] - '0') * scale;
        // A point with no digit after it is not a fraction.
        if (at == first)
            return std::nullopt;
    }
    int offsetMinutes = 0;
    if (at < text.size() && text[at] == 'Z') {
        ++at;
    } else if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        int zoneHours, zoneMinutes;
        if (!digits(text, at + 1, 2, zoneHours) || at + 3 >= text.size() || text[at + 3] != ':' ||
            !digits(text, at + 4, 2, zoneMinutes) || zoneHours > 14 || zoneMinutes > 59)
            return std::nullopt;
        // The offset is later subtracted: 14:00 at +02:00 gives 120 minutes and so 12:00 UTC.
        offsetMinutes = (text[at] == '+' ? 1 : -1) * (zoneHours * 60 + zoneMinutes);
        at += 6;
    }
    // Whatever is left over makes the whole text invalid.
    if (at != text.size())
        return std::nullopt;
    const double seconds = static_cast<double>(daysFromCivil(year, month, day)) * 86400 + hour * 3600 +
                           minute * 60 + second - offsetMinutes * 60;
    return seconds + fraction;
}

RecordedTrack RecordedTrack::load(const std::string& path)
{
    namespace fs = std::filesystem;
    std::string extension = fs::path(path).extension().string();
    // Lower case lets "FLIGHT.GPX" through; the cast is needed because tolower is undefined for
    // negative char values.
    for (char& c : extension)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (extension != ".gpx" && extension != ".csv")
        throw TrackError(path + ": a recorded track must be a .gpx or a .csv file");
    std::string text;
    try {
        text = readInputFile(path, MaxTrackBytes);
    } catch (const InputFileError& error) {
        throw TrackError(path + ": " + error.what());
    }
    return extension == ".gpx" ? parseGpx(text, path) : parseCsv(text, path);
}

void TrackPoints::add(double absoluteTime, double latitude, double longitude, double altitudeFt,
                      std::optional<double> heading, const std::string& where)
{
    // NaN would slip past the range comparisons, hence the isfinite test.
    if (!std::isfinite(latitude) || latitude < -90 || latitude > 90)
        throw TrackError(where + ": the latitude must be a number of degrees from -90 to 90");
    if (!std::isfinite(longitude) || longitude < -180 || longitude > 180)
        throw TrackError(where + ": the longitude must be a number of degrees from -180 to 180");
    if (!std::isfinite(altitudeFt))
        throw TrackError(where + ": the altitude must be a number of feet");
    if (heading && (!std::isfinite(*heading) || *heading < 0 || *heading > 360))
        throw TrackError(where + ": the heading must be a number of degrees from 0 to 360");
    // Equal times are refused too, as interpolation divides by the gap between neighbouring
    // points.
    if (!track_.points.empty() && !(absoluteTime > start_ + track_.points.back().time))
        throw TrackError(where + ": its time must be later than the point before it");
    // The first point sets the origin, so its own time becomes 0.
    if (track_.points.empty())
        start_ = absoluteTime;
    track_.points.push_back({absoluteTime - start_, latitude, longitude, altitudeFt, heading});
}

RecordedTrack TrackPoints::finish(const std::string& source, const std::string& none)
{
    if (track_.points.empty())
        throw TrackError(source + ": " + none);
    // The track is moved out, so the collector is spent after this call. The check above
    // guarantees the one point that duration() and flyTrack read.
    return std::move(track_);
}
