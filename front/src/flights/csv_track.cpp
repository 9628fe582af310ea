// CSV: one point a line, "time,latitude,longitude,altitude_ft,heading"; the time in
// seconds or as a UTC date and time, the heading magnetic. A first line of exactly
// those names is a header; blank lines are skipped.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "support/number_text.h"
#include "flights/track.h"
#include "flights/track_points.h"

namespace {

constexpr const char* Header = "time,latitude,longitude,altitude_ft,heading";

std::vector<std::string> fields(const std::string& line)
{
    std::vector<std::string> parts;
    std::stringstream stream(line);
    std::string part;
    while (std::getline(stream, part, ','))
        parts.emplace_back(trimmed(part));
    // getline gives no part after a final comma, so "1,2,3,4," would yield four. The empty fifth
    // is added here, and the error then names the heading and not the field count.
    if (!line.empty() && line.back() == ',')
        parts.emplace_back();
    return parts;
}

bool isHeader(const std::vector<std::string>& parts)
{
    std::string joined;
    for (const std::string& part : parts)
        joined += (joined.empty() ? "" : ",") + part;
    // The cast matters because tolower is undefined for negative values, which a plain char may
    // hold for bytes above 127.
    std::transform(joined.begin(), joined.end(), joined.begin(),
                   [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
    return joined == Header;
}

}  // namespace

RecordedTrack RecordedTrack::parseCsv(const std::string& text, const std::string& source)
{
    TrackPoints points(Reference::Magnetic);
    const std::string_view byteOrderMark = "\xEF\xBB\xBF";  // as spreadsheets write UTF-8
    // Left in place, the mark would stick to the first field, and neither a header nor a time
    // would be recognised there.
    std::istringstream lines(text.compare(0, byteOrderMark.size(), byteOrderMark) == 0
                                 ? text.substr(byteOrderMark.size())
                                 : text);
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number) {
        if (trimmed(line).empty())
            continue;
        const std::vector<std::string> parts = fields(line);
        if (number == 1 && isHeader(parts))
            continue;
        const std::string where = source + ": line " + std::to_string(number);
        if (parts.size() != 5)
            throw TrackError(where + ": " + std::to_string(parts.size()) + " fields where there must be 5 (" +
                             Header + ")");
        // Plain seconds are tried first, and a date and time only when that fails.
        std::optional<double> time = numberText(parts[0]);
        if (!time)
            time = parseUtcTime(parts[0]);
        if (!time || !std::isfinite(*time))
            throw TrackError(where + ": the time \"" + parts[0] +
                             "\" must be seconds or a date and time like 2024-05-01T12:00:00Z");
        const char* names[] = {"latitude", "longitude", "altitude", "heading"};
        double values[4];
        for (int i = 0; i < 4; ++i) {
            const std::optional<double> value = numberText(parts[i + 1]);
            if (!value)
                throw TrackError(where + ": the " + names[i] + " \"" + parts[i + 1] + "\" is not a number");
            values[i] = *value;
        }
        // The altitude is already in feet and goes in unconverted, unlike the metres of a GPX
        // file.
        points.add(*time, values[0], values[1], values[2], values[3], where);
    }
    return points.finish(source, "no points (a line each: " + std::string(Header) + ")");
}
