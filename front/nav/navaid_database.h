// A navaid file read into memory and indexed by the names pilots use: an ident
// ("SFO"), an airport and runway for a localiser ("KSFO 28R"), or a frequency
// ("111.70"), which picks the station on it nearest to a position.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "navaid.h"

namespace nav {

class NavaidDatabase {
public:
    // Reads a navaid file, gzip-compressed or plain. A file that is not one is a
    // std::runtime_error naming it; a damaged row is left out and listed in skipped().
    static NavaidDatabase load(const std::string& path);
    // The same from text in memory; `source` names it in errors.
    static NavaidDatabase parse(std::string_view text, const std::string& source);
    // `path`, or with an empty path the installed navaid file (below); a std::runtime_error
    // says when there is none.
    static NavaidDatabase open(const std::string& path);
    // The navaid file of an installed FlightGear ($FG_ROOT, then Debian's data folder),
    // or nothing when none is installed.
    static std::optional<std::string> findInstalled();

    const std::vector<Navaid>& navaids() const { return rows_; }
    const std::string& source() const { return source_; }
    // The rows left out, each "FILE:LINE: what is wrong".
    const std::vector<std::string>& skipped() const { return skipped_; }
    // One line for a warning about the rows left out: the first of them and how many
    // there are; empty when there are none.
    std::string skippedSummary() const;

    // The station that a name gives. `near` is the aircraft's position, which a
    // frequency needs to pick among the stations on it. Unknown and ambiguous names
    // are a std::runtime_error of one line that lists the candidates. A localiser's
    // width comes from the runway threshold in the airport file beside the navaid
    // file (Airports/apt.dat.gz in FlightGear's layout), if there is one.
    Station resolve(std::string_view name, const std::optional<Position>& near = {}) const;

    // The airport file used for runway thresholds; empty when there is none.
    const std::string& airportFile() const { return airportFile_; }
    void setAirportFile(std::string path) { airportFile_ = std::move(path); }

private:
    Station stationOf(std::uint32_t primary) const;
    std::string candidates(const std::vector<std::uint32_t>& rows) const;

    std::string source_;
    std::string airportFile_;
    std::vector<Navaid> rows_;
    std::vector<std::string> skipped_;
    // Tunable stations (VORs and localisers) by ident, by "AIRPORT RUNWAY" and by frequency.
    std::unordered_multimap<std::string, std::uint32_t> byIdent_;
    std::unordered_multimap<std::string, std::uint32_t> byRunway_;
    std::unordered_multimap<int, std::uint32_t> byFrequency_;
    // Glideslopes and DMEs by frequency, to pair them with a station.
    std::unordered_multimap<int, std::uint32_t> companions_;
    std::vector<std::uint32_t> vors_;  // for the variation nearest a localiser
};

}  // namespace nav
