// hsibench bench: the front end's speed figures, printed. Session frames through the
// pipe at 1x and 2x, and flights at 30 frames per second written as animations on
// one core (a minute of flight, the shipped intercept and the shipped 5-minute ILS
// track from `scenarios`): time, size and the worst frame. The browser's figures come from front/bench/bench.py.
#pragma once

#include <string>

#include "client/host_client.h"

// Each figure is the best of `rounds`; a progress line shows on a terminal.
void printBenchmarks(const HostLaunch& launch, const std::string& scenarios, int rounds, bool asJson);
