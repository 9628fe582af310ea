// Where hsibench finds the host and the shipped scenarios: relative to its own
// program file, so that the installed tree may move and no source path is
// compiled in. The installed tree first (PREFIX/bin/hsibench beside the gaugehost
// command, the scenarios in PREFIX/share/hsibench/scenarios), then the build tree
// as ./build.sh lays it out (build/front/hsibench and build/front/scenarios,
// build/gau/bin/gaugehost).
#pragma once

#include <string>

std::string defaultGaugehost();
std::string defaultScenarios();
// The generic protocol file that makes FlightGear send a feed (share/hsibench/flightgear).
std::string flightGearProtocol();
