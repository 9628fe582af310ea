// The navaid records of a navaid file (the nav.dat text layout that open flight
// simulators ship) and the stations a navigation receiver tunes, built from them.
#pragma once

#include <optional>
#include <string>

namespace nav {

// A point on the WGS 84 ellipsoid, with its altitude above mean sea level.
struct Position {
    double latitude = 0;    // degrees, north positive
    double longitude = 0;   // degrees, east positive
    double altitudeFt = 0;  // feet above mean sea level
};

enum class NavaidType { Ndb, Vor, Localizer, Glideslope, Marker, Dme };

// One row of the file. Which of the type-specific fields count depends on the type.
struct Navaid {
    NavaidType type = NavaidType::Vor;
    int rowCode = 0;           // 2 NDB, 3 VOR, 4 localiser of an ILS, 5 localiser alone, 6 glideslope,
                               // 7-9 markers, 12 DME paired with a VOR or ILS, 13 DME alone
    Position position;         // the antenna; its elevation as altitude
    int frequency = 0;         // VOR, localiser, glideslope, DME: MHz x 100 (11170 is 111.70); NDB: kHz
    double rangeNm = 0;        // the station's published range
    double variation = 0;      // VOR: the magnetic variation its radials are referenced to, degrees, east positive
    double courseTrue = 0;     // localiser, glideslope, marker: the approach course, degrees true
    double glideslopeAngle = 0;  // glideslope: the angle of its path above the horizontal, degrees
    double dmeBiasNm = 0;      // DME: subtracted from the measured range
    std::string ident;         // "SFO", "IGWQ"
    std::string airport;       // localiser, glideslope, marker, ILS DME: "KSFO"
    std::string runway;        // "28R"
    std::string name;          // the rest of the row: "SAN FRANCISCO VOR-DME", "ILS-cat-III"
    int line = 0;              // the row's line number in its file
};

// The landing threshold of a runway: where a localiser's width is tailored.
struct Threshold {
    double latitude = 0;
    double longitude = 0;
};

// What one tuned frequency gives a navigation receiver: a VOR or a localiser, with
// the glideslope and the DME that share its frequency.
struct Station {
    Navaid primary;                      // a VOR or a localiser
    std::optional<Navaid> glideslope;    // an ILS's glideslope
    std::optional<Navaid> dme;           // the DME paired with it
    double variation = 0;                // magnetic variation for the station's courses: a VOR's own, a
                                         // localiser's from the nearest VOR; degrees, east positive
    double localizerHalfWidth = 0;       // localiser: the angle off its course that is full scale, degrees
    std::optional<Threshold> threshold;  // localiser: the runway threshold the width was tailored at

    bool isLocalizer() const { return primary.type == NavaidType::Localizer; }
    // The course that the station's course line is flown on, degrees magnetic: a
    // localiser's front course; for a VOR, 0 (any radial is a course).
    double magneticCourse() const;
    // "SFO VOR 115.80 (SAN FRANCISCO VOR-DME)", "IGWQ ILS KSFO 28R 111.70"
    std::string describe() const;
};

// "115.80": a VOR or localiser frequency as pilots write it.
std::string formatFrequency(int frequency);

}  // namespace nav
