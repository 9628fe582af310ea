/*
 * Turns the text of a navaid file into rows, and a typed name into one station with its
 * glideslope, DME, variation and localiser width. Loading reads each line into a row or a note in
 * skipped_, and only then fills the lookup tables with row numbers. Resolving picks one table by
 * the shape of the name, narrows the row numbers found to one, and lets stationOf gather what
 * belongs to it. Text keys pass through upper() both when stored and when looked up, so the two
 * sides must change together. The tables hold only while rows_ keeps its order.
 */
#include "navaid_database.h"

#include <GeographicLib/Geodesic.hpp>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <stdexcept>

#include "fields.h"
#include "gzip_file.h"
#include "model.h"
#include "runways.h"

namespace nav {
namespace {

constexpr int EndOfFile = 99;
constexpr int LayoutVersion = 810;     // the layout this reader knows (FlightGear ships it)
constexpr double LocalizerHalfWidthAtThresholdM = 105;  // 350 ft either side of the centre line
constexpr double MaxLocalizerHalfWidthDeg = 3;          // a course sector no wider than 6 degrees
// 0.1 degree is about 11 km of latitude; in longitude it is less the farther the station is from
// the equator.
constexpr double PairingDistanceDeg = 0.1;              // a DME this close, with the same ident, is paired
constexpr std::size_t MaxNavaidFileBytes = 256 << 20;   // uncompressed; FlightGear's is about 2 MB

// Several row codes fold into one type; Navaid::rowCode still tells them apart. Nothing means that
// parse passes over the row without listing it as damaged.
std::optional<NavaidType> typeOf(int rowCode)
{
    switch (rowCode) {
    case 2: return NavaidType::Ndb;
    case 3: return NavaidType::Vor;
    case 4: case 5: return NavaidType::Localizer;
    case 6: return NavaidType::Glideslope;
    case 7: case 8: case 9: return NavaidType::Marker;
    case 12: case 13: return NavaidType::Dme;
    default: return std::nullopt;
    }
}

// The rows that name an airport and a runway after their ident.
bool namesRunway(NavaidType type, std::string_view rest)
{
    if (type == NavaidType::Localizer || type == NavaidType::Glideslope || type == NavaidType::Marker)
        return true;
    // A DME row carries an airport and runway only when its text ends in DME-ILS; for other DMEs
    // the words after the ident are already the name.
    return type == NavaidType::Dme && trimmed(rest).ends_with("DME-ILS");
}

// Thrown for one bad row and caught in parse, which then drops that row alone. A type of its own
// keeps that catch from taking in other runtime errors.
struct RowError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Each call of number() or nextField() takes a field off the front of `rest`, so the statements
// must stay in the order of the file's columns. What is left at the end becomes the name.
Navaid parseRow(int rowCode, NavaidType type, std::string_view rest)
{
    Navaid row;
    row.type = type;
    row.rowCode = rowCode;
    const auto number = [&](const char* what) {
        const std::string_view field = nextField(rest);
        if (field.empty())
            throw RowError(std::string("the row ends before its ") + what);
        const auto value = numberOf<double>(field);
        // NaN has to be stopped here: comparisons with it are false, so it would pass the range
        // checks below.
        if (!value || !std::isfinite(*value))
            throw RowError(std::string("bad ") + what + " '" + std::string(field) + "'");
        return *value;
    };
    row.position.latitude = number("latitude");
    row.position.longitude = number("longitude");
    if (std::abs(row.position.latitude) > 90 || std::abs(row.position.longitude) > 180)
        throw RowError("latitude or longitude out of range");
    row.position.altitudeFt = number("elevation");
    const double frequency = number("frequency");
    // Checked before rounding, so the cast to int below cannot overflow.
    if (frequency < 0 || frequency > 1e6)
        throw RowError("frequency out of range");
    row.frequency = static_cast<int>(std::lround(frequency));
    row.rangeNm = number("range");
    const double multi = number("course, variation or bias");
    // One column means something different for each type. An NDB's value must still be a number,
    // but it is not kept.
    switch (type) {
    case NavaidType::Vor: row.variation = multi; break;
    case NavaidType::Localizer: case NavaidType::Marker: row.courseTrue = multi; break;
    case NavaidType::Glideslope:  // angle x 100000 + true course: 300297.910 is 3.00 degrees on 297.910
        // For 300297.910, floor(300.29791) is 300: 300 / 100 gives the angle 3.00, and 300297.910
        // - 300000 leaves the course 297.910.
        row.glideslopeAngle = std::floor(multi / 1000) / 100;
        row.courseTrue = multi - std::floor(multi / 1000) * 1000;
        break;
    case NavaidType::Dme: row.dmeBiasNm = multi; break;
    case NavaidType::Ndb: break;
    }
    row.ident = std::string(nextField(rest));
    if (row.ident.empty())
        throw RowError("the row ends before its ident");
    if (namesRunway(type, rest)) {
        row.airport = std::string(nextField(rest));
        row.runway = std::string(nextField(rest));
        // A missing airport leaves the runway empty too, so one test covers both.
        if (row.runway.empty())
            throw RowError("the row ends before its airport and runway");
    }
    row.name = std::string(trimmed(rest));
    return row;
}

// Gives the form in which names are stored and compared: capitals, no blanks at the ends and one
// space between words, so "ksfo   28r" becomes "KSFO 28R".
std::string upper(std::string_view text)
{
    std::string result;
    bool space = false;
    for (const char c : trimmed(text)) {
        if (c == ' ' || c == '\t') {
            space = true;
            continue;
        }
        if (space)
            result += ' ';
        space = false;
        result += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return result;
}

// A NAV receiver's frequency (108.00 to 117.95 MHz) as MHz x 100, or nothing.
std::optional<int> navFrequency(std::string_view name)
{
    const auto mhz = numberOf<double>(name);
    // A point is required, so a name such as 110 is looked up as an ident and not as a frequency.
    if (!mhz || name.find('.') == std::string_view::npos || *mhz < 108 || *mhz > 117.95 + 1e-9)
        return std::nullopt;
    // Rounded, not cut: a decimal fraction times 100 can come out just below the whole number, and
    // a cast alone would then miss the table's key by one. 111.70 gives 11170.
    return static_cast<int>(std::lround(*mhz * 100));
}

// Length of the shortest path on the WGS84 ellipsoid; the altitudes play no part.
double metresBetween(const Position& a, const Position& b)
{
    double metres;
    GeographicLib::Geodesic::WGS84().Inverse(a.latitude, a.longitude, b.latitude, b.longitude, metres);
    return metres;
}

// A box in degrees, not a true distance: it only has to keep apart stations far from each other
// that share a frequency and an ident.
bool near(const Navaid& a, const Navaid& b)
{
    return std::abs(a.position.latitude - b.position.latitude) < PairingDistanceDeg &&
           std::abs(a.position.longitude - b.position.longitude) < PairingDistanceDeg;
}

// Goes up two levels and down into Airports, so X/Navaids/nav.dat.gz leads to X/Airports. The
// compressed file wins when both exist; an empty result leaves localisers with the fallback width.
std::string airportFileBeside(const std::string& navaidFile)
{
    namespace fs = std::filesystem;
    const fs::path airports = fs::path(navaidFile).parent_path().parent_path() / "Airports";
    for (const char* name : {"apt.dat.gz", "apt.dat"}) {
        // With an error code, a folder that is missing counts as no file instead of throwing.
        std::error_code error;
        if (fs::is_regular_file(airports / name, error))
            return (airports / name).string();
    }
    return {};
}

}  // namespace

NavaidDatabase NavaidDatabase::load(const std::string& path)
{
    NavaidDatabase database = parse(readMaybeGzip(path, MaxNavaidFileBytes), path);
    // The airport file is looked for only here: a database made by parse has none until
    // setAirportFile is called.
    database.airportFile_ = airportFileBeside(path);
    return database;
}

// A wrong first line or version ends the read with an exception, since the whole file is then in
// doubt, while a bad row only adds a line to skipped_. The end row, code 99, is not required:
// running out of text ends the read as well.
NavaidDatabase NavaidDatabase::parse(std::string_view text, const std::string& source)
{
    NavaidDatabase database;
    database.source_ = source;
    database.rows_.reserve(text.size() / 80);
    int lineNumber = 0;
    bool versionSeen = false;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = trimmed(text.substr(0, end));
        // The last line may lack its newline. Then `end` is npos and npos + 1 would wrap to 0,
        // removing nothing and looping for ever, so the whole rest is removed instead.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        ++lineNumber;
        const auto fail = [&](const std::string& what) {
            throw std::runtime_error(source + ":" + std::to_string(lineNumber) + ": " + what);
        };
        if (lineNumber == 1) {
            if (line != "I" && line != "A" && !line.empty())
                fail("not a navaid file (its first line is not I, A or blank)");
            continue;
        }
        if (line.empty())
            continue;
        std::string_view rest = line;
        const std::string_view codeField = nextField(rest);
        const auto code = numberOf<int>(codeField);
        if (!versionSeen) {
            if (!code || *code != LayoutVersion)
                fail("not a navaid file of the 810 layout (its version line reads '" +
                     std::string(codeField) + "')");
            versionSeen = true;
            continue;
        }
        if (!code) {
            database.skipped_.push_back(source + ":" + std::to_string(lineNumber) + ": bad row code '" +
                                        std::string(codeField) + "'");
            continue;
        }
        if (*code == EndOfFile)
            break;
        const auto type = typeOf(*code);
        if (!type)
            continue;  // rows of kinds this receiver has no use for
        try {
            database.rows_.push_back(parseRow(*code, *type, rest));
            database.rows_.back().line = lineNumber;
        } catch (const RowError& error) {
            // Shipped files have the odd damaged row: it is left out and said.
            database.skipped_.push_back(source + ":" + std::to_string(lineNumber) + ": " + error.what());
        }
    }
    if (!versionSeen)
        throw std::runtime_error(source + ": not a navaid file (it has no version line)");

    // Runs once all the rows are in. The tables hold positions in rows_, not pointers, so they
    // stay right when the database is copied or moved. NDBs and markers enter no table: navaids()
    // lists them, but resolve does not find them.
    for (std::uint32_t index = 0; index < database.rows_.size(); ++index) {
        const Navaid& row = database.rows_[index];
        if (row.type == NavaidType::Vor || row.type == NavaidType::Localizer) {
            database.byIdent_.emplace(upper(row.ident), index);
            database.byFrequency_.emplace(row.frequency, index);
            if (row.type == NavaidType::Localizer)
                database.byRunway_.emplace(upper(row.airport + " " + row.runway), index);
            if (row.type == NavaidType::Vor)
                database.vors_.push_back(index);
        } else if (row.type == NavaidType::Glideslope || row.type == NavaidType::Dme) {
            database.companions_.emplace(row.frequency, index);
        }
    }
    return database;
}

std::string NavaidDatabase::skippedSummary() const
{
    if (skipped_.empty())
        return {};
    if (skipped_.size() == 1)
        return skipped_.front() + " (the row is left out)";
    return skipped_.front() + " (left out, with " + std::to_string(skipped_.size() - 1) + " more damaged rows)";
}

NavaidDatabase NavaidDatabase::open(const std::string& path)
{
    if (!path.empty())
        return load(path);
    const std::optional<std::string> installed = findInstalled();
    if (!installed)
        throw std::runtime_error("no navaid file: FlightGear's (Navaids/nav.dat.gz) is not installed; give --navdata FILE");
    return load(*installed);
}

std::optional<std::string> NavaidDatabase::findInstalled()
{
    namespace fs = std::filesystem;
    std::vector<fs::path> roots;
    // An empty FG_ROOT is ignored, and one that lacks the file does not stop the search: the two
    // system folders are still tried.
    if (const char* root = std::getenv("FG_ROOT"); root != nullptr && *root != '\0')
        roots.emplace_back(root);
    roots.emplace_back("/usr/share/games/flightgear");
    roots.emplace_back("/usr/share/flightgear");
    for (const fs::path& root : roots) {
        std::error_code error;
        if (fs::is_regular_file(root / "Navaids" / "nav.dat.gz", error))
            return (root / "Navaids" / "nav.dat.gz").string();
    }
    return std::nullopt;
}

Station NavaidDatabase::stationOf(std::uint32_t index) const
{
    Station station;
    station.primary = rows_[index];
    const Navaid& primary = station.primary;
    // The frequency narrows the search first. A glideslope must then match by airport and runway
    // and a DME by ident, and near() drops namesakes elsewhere.
    const auto [first, last] = companions_.equal_range(primary.frequency);
    for (auto it = first; it != last; ++it) {
        const Navaid& row = rows_[it->second];
        const bool sameRunway = row.airport == primary.airport && row.runway == primary.runway;
        if (row.type == NavaidType::Glideslope && primary.type == NavaidType::Localizer && sameRunway && near(row, primary))
            station.glideslope = row;
        if (row.type == NavaidType::Dme && row.ident == primary.ident && near(row, primary))
            station.dme = row;
    }
    if (primary.type == NavaidType::Vor) {
        station.variation = primary.variation;
        return station;
    }
    // A localiser's file row gives no variation: the nearest VOR's stands in.
    double nearest = std::numeric_limits<double>::infinity();
    // A degree of longitude shrinks with the cosine of the latitude: at 60 degrees north, 2
    // degrees of longitude count as 1 of latitude. Flat degrees are enough here, as the distances
    // are only compared with each other.
    const double cosLatitude = std::cos(primary.position.latitude * M_PI / 180);
    for (const std::uint32_t vor : vors_) {
        const Position& at = rows_[vor].position;
        double dLon = std::abs(at.longitude - primary.position.longitude);
        // Takes the short way round: 179.9 and -179.9 differ by 359.8, which becomes 0.2.
        dLon = std::min(dLon, 360 - dLon) * cosLatitude;
        const double dLat = at.latitude - primary.position.latitude;
        if (dLat * dLat + dLon * dLon < nearest) {
            nearest = dLat * dLat + dLon * dLon;
            station.variation = rows_[vor].variation;
        }
    }
    // Set first, and replaced only if a threshold is found below.
    station.localizerHalfWidth = FallbackLocalizerHalfWidthDeg;
    if (!airportFile_.empty())
        station.threshold = findThreshold(airportFile_, primary.airport, primary.runway);
    if (station.threshold) {
        const double metres = metresBetween(primary.position, {station.threshold->latitude, station.threshold->longitude, 0});
        // The angle, seen from the localiser, of 105 m to the side at the threshold: from 3000 m
        // away it is atan(105 / 3000), about 2.0 degrees. Nearer than about 2000 m the cap of 3
        // degrees applies.
        station.localizerHalfWidth =
            std::min(MaxLocalizerHalfWidthDeg, std::atan2(LocalizerHalfWidthAtThresholdM, metres) * 180 / M_PI);
    }
    return station;
}

// Names at most eight rows and counts the others, which keeps the error message short: ten rows
// give eight entries and "; and 2 more".
std::string NavaidDatabase::candidates(const std::vector<std::uint32_t>& rows) const
{
    constexpr std::size_t Shown = 8;
    std::string text;
    for (std::size_t i = 0; i < rows.size() && i < Shown; ++i) {
        const Navaid& row = rows_[rows[i]];
        char where[48];
        std::snprintf(where, sizeof where, " at %.3f,%.3f", row.position.latitude, row.position.longitude);
        text += (i ? "; " : "") + row.ident + " " +
                (row.type == NavaidType::Localizer ? row.airport + " " + row.runway + " " : std::string()) +
                formatFrequency(row.frequency) + where;
    }
    if (rows.size() > Shown)
        text += "; and " + std::to_string(rows.size() - Shown) + " more";
    return text;
}

// The shape of the name decides the table: a frequency first, then anything with a space as
// airport and runway, then an ident. In here `near` is the position and hides the pairing function
// of that name.
Station NavaidDatabase::resolve(std::string_view name, const std::optional<Position>& near) const
{
    const std::string key = upper(name);
    const std::string quoted = "'" + std::string(trimmed(name)) + "'";
    std::vector<std::uint32_t> found;
    const auto collect = [&](const auto& index, const auto& value) {
        const auto [first, last] = index.equal_range(value);
        for (auto it = first; it != last; ++it)
            found.push_back(it->second);
        // Equal keys leave a hash table in no promised order. Sorting the row numbers restores the
        // order of the file, so lists and ties come out the same each time.
        std::sort(found.begin(), found.end());
    };
    const std::optional<int> frequency = navFrequency(key);
    if (frequency)
        collect(byFrequency_, *frequency);
    else if (key.find(' ') != std::string::npos)
        collect(byRunway_, key);
    else
        collect(byIdent_, key);

    if (found.empty()) {
        if (frequency)
            throw std::runtime_error("no VOR or localiser on " + formatFrequency(*frequency));
        // The candidates: the airport's localisers, or the stations whose ident begins alike.
        const std::string prefix = key.substr(0, key.find(' ') == std::string::npos ? 2 : key.find(' '));
        std::vector<std::uint32_t> alike;
        for (std::uint32_t index = 0; index < rows_.size(); ++index) {
            const Navaid& row = rows_[index];
            const bool tunable = row.type == NavaidType::Vor || row.type == NavaidType::Localizer;
            // For KSFO 29R the prefix is KSFO and must equal the airport; for SFX it is SF and
            // need only begin the ident.
            if (tunable && (key.find(' ') != std::string::npos ? upper(row.airport) == prefix
                                                                : upper(row.ident).starts_with(prefix)))
                alike.push_back(index);
        }
        throw std::runtime_error("no VOR or localiser named " + quoted +
                                 (alike.empty() ? std::string(" (give an ident such as SFO, an airport and runway "
                                                              "such as KSFO 28R, or a frequency such as 115.80)")
                                                : "; candidates: " + candidates(alike)));
    }
    if (found.size() > 1 && near) {
        if (frequency) {
            // A receiver hears the station nearest to it.
            const auto nearest = std::min_element(found.begin(), found.end(), [&](std::uint32_t a, std::uint32_t b) {
                return metresBetween(*near, rows_[a].position) < metresBetween(*near, rows_[b].position);
            });
            found = {*nearest};
        } else {
            // Of stations that share an ident, the one in range is meant.
            std::vector<std::uint32_t> inRange;
            // The range is in nautical miles of 1852 m, so 130 reaches 240760 m.
            for (const std::uint32_t index : found)
                if (metresBetween(*near, rows_[index].position) <= rows_[index].rangeNm * 1852)
                    inRange.push_back(index);
            // With none or several in range nothing is narrowed, and the error below lists all the
            // stations found.
            if (inRange.size() == 1)
                found = inRange;
        }
    }
    // A shared frequency without a position ends here too.
    if (found.size() > 1)
        throw std::runtime_error(quoted + " is ambiguous between " + std::to_string(found.size()) +
                                 " stations (give an ident, or a frequency and a position): " + candidates(found));
    return stationOf(found.front());
}

}  // namespace nav
