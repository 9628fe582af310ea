/*
 * Measures how long the installed navaid file takes to load and how long the navigation model
 * takes for one position, with an ILS and with a VOR tuned. Each figure is the quickest of several
 * rounds, since other load on the machine can only lengthen a round. With no navaid file installed
 * the list of figures is empty.
 */
#include "nav_bench.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "model.h"
#include "navaid_database.h"

using Clock = std::chrono::steady_clock;

namespace {

// A floor on the caller's count: asking for 1 round still runs 5.
constexpr int MinimumRounds = 5;
constexpr int Positions = 100000;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Microseconds per position along a descent towards the station, every variable
// worked out at each.
double microsecondsPerPosition(const nav::Receiver& receiver, double bearingTrue)
{
    const nav::Position& station = receiver.station().primary.position;
    const double east = std::sin(bearingTrue * M_PI / 180), north = std::cos(bearingTrue * M_PI / 180);
    double sink = 0;
    const auto start = Clock::now();
    // The distance falls from 12 to just over 2 miles, and the altitude from 4116 to about 936. A
    // mile is a sixtieth of a degree of latitude; the longitude step is divided by the cosine of
    // the latitude because meridians draw together away from the equator.
    for (int i = 0; i < Positions; ++i) {
        const double miles = 12.0 - 10.0 * i / Positions;
        const nav::Aircraft aircraft{{station.latitude + north * miles / 60 + 1e-4,
                                      station.longitude + east * miles / 60 / std::cos(station.latitude * M_PI / 180),
                                      300 + 318 * miles},
                                     281, 281};
        const nav::Indication shown = receiver.indicate(aircraft);
        sink += shown.deviation + shown.glideslope + shown.distance;
    }
    const double seconds = secondsSince(start);
    // Using the sum in the result stops the compiler from dropping the calls as unused. For
    // example, 0.15 s over 100000 positions gives 1.5 microseconds.
    return sink == 12345.678 ? 0 : seconds / Positions * 1e6;  // the sink keeps the work
}

}  // namespace

std::vector<NavFigure> navigationFigures(int rounds)
{
    const auto installed = nav::NavaidDatabase::findInstalled();
    if (!installed)
        return {};
    rounds = std::max(rounds, MinimumRounds);
    double quickestLoad = 0;
    std::size_t rows = 0;
    for (int round = 0; round < rounds; ++round) {
        const auto start = Clock::now();
        const nav::NavaidDatabase database = nav::NavaidDatabase::load(*installed);
        const double seconds = secondsSince(start);
        rows = database.navaids().size();
        // The first round sets the figure; taking the minimum with the initial 0 would keep it at
        // 0.
        quickestLoad = round == 0 ? seconds : std::min(quickestLoad, seconds);
    }
    // Loaded once more, untimed, because each timed database is gone at the end of its round.
    const nav::NavaidDatabase database = nav::NavaidDatabase::load(*installed);
    const nav::Receiver ils(database.resolve("IGWQ"));  // KSFO 28R: localiser, glideslope and DME
    const nav::Receiver vor(database.resolve("SFO"));
    double quickestIls = 0, quickestVor = 0;
    for (int round = 0; round < rounds; ++round) {
        const double ilsTime = microsecondsPerPosition(ils, 117.9);
        const double vorTime = microsecondsPerPosition(vor, 30);
        quickestIls = round == 0 ? ilsTime : std::min(quickestIls, ilsTime);
        quickestVor = round == 0 ? vorTime : std::min(quickestVor, vorTime);
    }
    // The load time is in seconds and becomes milliseconds here, 0.12 giving 120; the model's
    // figures are in microseconds already. The targets are text for the report, and nothing is
    // compared with them here.
    return {{"navaid file read and indexed (" + std::to_string(rows) + " rows)", quickestLoad * 1e3, "ms",
             "target 150"},
            {"navigation model, one position to all variables: ILS", quickestIls, "us", "target 2"},
            {"navigation model, one position to all variables: VOR", quickestVor, "us", "target 2"}};
}
