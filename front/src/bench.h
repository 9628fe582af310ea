// hsibench bench: the front end's speed figures, printed. Session frames through the
// pipe at 1x and 2x, and a 60-second flight at 30 frames per second written as an
// animation on one core. The browser's figures come from front/bench/bench.py.
#pragma once

#include "host_session.h"

// Each figure is the best of `rounds`; a progress line shows on a terminal.
void printBenchmarks(const HostLaunch& launch, int rounds, bool asJson);
