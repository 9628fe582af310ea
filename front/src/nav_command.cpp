// hsibench nav: what the instrument shows at one position, with a navaid tuned.
#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "command.h"
#include "conventions.h"
#include "model.h"
#include "navaid_database.h"

namespace {

struct NavQuery {
    std::string navaid;
    std::string at;       // LAT,LON,ALT_FT
    std::string navdata;  // empty: the installed navaid file
    // Absent and 0 differ: 0 is a heading or course of north, absent asks printNavigation() for a
    // default.
    std::optional<double> heading, course;
    bool json = false;
};

// Folds a finite angle onto the compass. fmod keeps the sign of its first argument, hence the
// added turn: 380 gives 20, and -90 stays -90 until 360 is added and makes it 270.
double wrap360(double angle)
{
    angle = std::fmod(angle, 360.0);
    return angle < 0 ? angle + 360 : angle;
}

// Cuts the text at its commas and converts the three parts in turn. A bad part or a coordinate
// outside its range throws a runtime_error that quotes the whole argument; the altitude has no
// limit beyond being finite.
nav::Position parsePosition(const std::string& text)
{
    double values[3];
    std::size_t start = 0;
    for (int i = 0; i < 3; ++i) {
        // The last part runs to the end of the text, so npos can arise only for the first two,
        // when a comma is missing. The part is then empty, which stod refuses.
        const std::size_t end = i < 2 ? text.find(',', start) : text.size();
        const std::string part = end == std::string::npos ? std::string() : text.substr(start, end - start);
        std::size_t used = 0;
        try {
            values[i] = std::stod(part, &used);
        } catch (const std::exception&) {
            // No part has this length, so the test below succeeds at its first condition and
            // throws before it reads values[i], which a failed conversion leaves unset.
            used = std::string::npos;
        }
        // stod stops quietly at the first character it can't use: for "37.6N" used is 4 and the
        // size 5, so the part is refused. It also accepts "nan" and "inf", which is why the value
        // must be finite. A space after a comma is counted in used and passes.
        if (used != part.size() || !std::isfinite(values[i]) || end == std::string::npos ||
            (i == 2 && text.find(',', start) != std::string::npos))
            throw std::runtime_error("--at " + text + ": give LAT,LON,ALT_FT (degrees, degrees, feet), e.g. 37.6,-122.3,2000");
        start = end + 1;
    }
    if (std::abs(values[0]) > 90 || std::abs(values[1]) > 180)
        throw std::runtime_error("--at " + text + ": latitude -90 to 90, longitude -180 to 180");
    return {values[0], values[1], values[2]};
}

const char* received(bool yes) { return yes ? "received" : "lost"; }

std::string side(double units, const char* positive, const char* negative)
{
    return units == 0 ? "centred" : units > 0 ? positive : negative;
}

// The glideslope lines depend on the station having one, not on its reception, so a lost
// glideslope still prints its numbers beside "lost".
void printText(const nav::Station& station, const nav::Indication& shown)
{
    std::printf("station     %s\n", station.describe().c_str());
    if (station.isLocalizer()) {
        std::printf("            localiser course %.1f magnetic (%.1f true), full scale %.2f degrees %s\n",
                    station.magneticCourse(), station.primary.courseTrue, station.localizerHalfWidth,
                    station.threshold ? "(105 m at the runway threshold)" : "(no runway known: the fixed width)");
        if (station.glideslope)
            std::printf("            glideslope %.2f degrees\n", station.glideslope->glideslopeAngle);
    }
    std::printf("heading     %.1f\n", shown.heading);
    std::printf("course      %.1f\n", shown.course);
    std::printf("deviation   %.1f units, %.2f dots (bar %s)\n", shown.deviation, shown.deviationDots,
                side(shown.deviation, "left of the course pointer", "right of the course pointer").c_str());
    if (station.glideslope)
        std::printf("glideslope  %.1f units, %.2f dots (pointer %s)\n", shown.glideslope, shown.glideslopeDots,
                    side(shown.glideslope, "below the centre", "above the centre").c_str());
    if (shown.dmeReceived)
        std::printf("miles       %.1f\n", shown.distance);
    else
        std::printf("miles       flag in view (%s)\n", station.dme ? "no DME reply" : "no DME at the station");
    std::printf("NAV         %s\n", received(shown.nav));
    std::printf("GS          %s\n", station.glideslope ? received(shown.gs) : "flag in view (no glideslope)");
    if (station.isLocalizer())
        std::printf("geometry    bearing %.2f magnetic from the localiser, %.2f degrees %s of its course line%s\n",
                    shown.bearingFromStation, std::abs(shown.offCourseDeg), shown.offCourseDeg >= 0 ? "right" : "left",
                    shown.backCourse ? " (behind the antenna: the back course)" : "");
    else
        std::printf("geometry    radial %.2f, %.2f degrees %s of the course line, %s the station\n",
                    shown.bearingFromStation, std::abs(shown.offCourseDeg), shown.offCourseDeg >= 0 ? "right" : "left",
                    shown.toStation ? "flying to" : "flying from");
    if (station.glideslope)
        std::printf("            %.3f degrees above the glideslope antenna (%+.3f from the glideslope)\n",
                    shown.elevationDeg, shown.aboveGlideslopeDeg);
    std::printf("            %.2f nm along the ground, slant range %.2f nm\n", shown.groundRangeNm, shown.slantRangeNm);
}

// Builds the --json answer. nlohmann turns a braced list of pairs that start with a string into an
// object, so the nested braces here are the document's shape. Some keys exist for one kind of
// station or only with a glideslope; a reader of the document must test for them.
nlohmann::json document(const nav::Station& station, const nav::Indication& shown)
{
    const nav::Navaid& primary = station.primary;
    nlohmann::json navaid = {
        {"ident", primary.ident},
        {"type", station.isLocalizer() ? "localizer" : "vor"},
        {"frequency", nav::formatFrequency(primary.frequency)},
        {"latitude", primary.position.latitude},
        {"longitude", primary.position.longitude},
        {"elevationFt", primary.position.altitudeFt},
        {"rangeNm", primary.rangeNm},
        {"variation", station.variation},
        {"name", primary.name},
        {"hasGlideslope", station.glideslope.has_value()},
        {"hasDme", station.dme.has_value()}};
    if (station.isLocalizer()) {
        navaid["airport"] = primary.airport;
        navaid["runway"] = primary.runway;
        navaid["course"] = station.magneticCourse();
        navaid["courseTrue"] = primary.courseTrue;
        navaid["fullScaleDeg"] = station.localizerHalfWidth;
        navaid["widthFrom"] = station.threshold ? "threshold" : "fallback";
        if (station.glideslope)
            navaid["glideslopeAngle"] = station.glideslope->glideslopeAngle;
    }
    nlohmann::json geometry = {
        {station.isLocalizer() ? "bearingFromLocalizer" : "radial", shown.bearingFromStation},
        {"offCourseDeg", shown.offCourseDeg},
        {"groundRangeNm", shown.groundRangeNm},
        {"slantRangeNm", shown.slantRangeNm},
        {"elevationDeg", shown.elevationDeg}};
    if (station.isLocalizer())
        geometry["backCourse"] = shown.backCourse;
    else
        geometry["toStation"] = shown.toStation;
    if (station.glideslope)
        geometry["aboveGlideslopeDeg"] = shown.aboveGlideslopeDeg;
    // "variables" holds the model's raw numbers, "pilot" the readings as dots and flags. Without a
    // DME reply miles is null, while variables.distance still carries the model's number.
    return {{"format", "hsibench-nav"},
            {"version", 1},
            {"navaid", navaid},
            {"variables",
             {{"heading", shown.heading},
              {"course", shown.course},
              {"deviation", shown.deviation},
              {"glideslope", shown.glideslope},
              {"distance", shown.distance},
              {"nav", shown.nav},
              {"gs", shown.gs}}},
            {"pilot",
             {{"deviationDots", shown.deviationDots},
              {"glideslopeDots", shown.glideslopeDots},
              {"navReceived", shown.nav == 1},
              {"glideslopeReceived", shown.gs == 1},
              {"dmeReceived", shown.dmeReceived},
              {"miles", shown.dmeReceived ? nlohmann::json(shown.distance) : nlohmann::json()}}},
            {"geometry", geometry}};
}

// Runs the whole query: checks the input, opens the navaid file, tunes the receiver, settles
// course and heading, then prints. The numbers are checked first, so a mistyped one fails before
// the file is opened.
void printNavigation(const NavQuery& query)
{
    const nav::Position position = parsePosition(query.at);
    // Must come before wrap360(), since fmod turns an infinity into NaN, which would then be the
    // aircraft's course or heading.
    for (const auto& [name, value] : {std::pair{"--heading", query.heading}, std::pair{"--course", query.course}})
        if (value && !std::isfinite(*value))
            throw std::runtime_error(std::string(name) + " " + std::to_string(*value) + ": give degrees, a finite number");
    const nav::NavaidDatabase database = nav::NavaidDatabase::open(query.navdata);
    // Only for a file named with --navdata; standard error keeps the --json document on standard
    // output whole.
    if (!query.navdata.empty() && !database.skipped().empty())
        std::fprintf(stderr, "hsibench: warning: %s\n", database.skippedSummary().c_str());
    const nav::Receiver receiver(database.resolve(query.navaid, position));
    nav::Aircraft aircraft{position, 0, 0};
    // The course comes from the option, else the localiser's own, else the direct course to the
    // VOR. For that last case a first indicate() with course 0 supplies the radial, and its
    // reciprocal leads to the station: radial 200 gives 380, wrapped to 20.
    if (query.course)
        aircraft.course = wrap360(*query.course);
    else if (receiver.station().isLocalizer())
        aircraft.course = receiver.station().magneticCourse();
    else
        aircraft.course = wrap360(receiver.indicate(aircraft).bearingFromStation + 180);
    aircraft.heading = query.heading ? wrap360(*query.heading) : aircraft.course;
    const nav::Indication shown = receiver.indicate(aircraft);
    if (query.json)
        std::printf("%s\n", document(receiver.station(), shown).dump(2).c_str());
    else
        printText(receiver.station(), shown);
}

Command addNav(CLI::App& program)
{
    // CLI11 keeps references to these fields and fills them when it parses, after addNav() has
    // returned. The callback's copy of the shared pointer keeps them alive until then.
    auto query = std::make_shared<NavQuery>();
    CLI::App* command = program.add_subcommand("nav", "Print what the instrument shows at a position, with a navaid tuned");
    command
        ->add_option("--navaid", query->navaid,
                     "the navaid: an ident (SFO), an airport and runway (\"KSFO 28L\") or a frequency (115.80)")
        ->type_name("NAME")
        ->required();
    command->add_option("--at", query->at, "the aircraft: degrees north, degrees east, feet above sea level")
        ->type_name("LAT,LON,ALT_FT")
        ->required();
    command->add_option("--heading", query->heading, "magnetic heading, degrees (default: the course)")
        ->type_name("DEGREES");
    command
        ->add_option("--course", query->course,
                     "selected course, degrees magnetic (default: a localiser's course, or the course to the VOR)")
        ->type_name("DEGREES");
    command
        ->add_option("--navdata", query->navdata,
                     "the navaid file, nav.dat layout, gzip or plain (default: FlightGear's installed one)")
        ->type_name("FILE");
    command->add_flag("--json", query->json, "print one JSON document");
    commandline::setExample(*command, "hsibench nav --navaid IGWQ --at 37.55,-122.21,1900");
    return {command, [query] {
                printNavigation(*query);
                return ExitOk;
            }};
}

// Constructed during static initialisation, which passes addNav on under the command's name.
const CommandRegistration registration("nav", addNav);

}  // namespace
