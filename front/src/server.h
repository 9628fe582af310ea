// hsibench serve: the live bench. One session behind a web server on 127.0.0.1 that
// answers only requests addressed to that address and port, with the page and its
// endpoints (README, "The live bench"). Returns the process's exit code.
#pragma once

#include <string>

#include "host_session.h"

int serveBench(const HostLaunch& launch, int port, const std::string& scenarioFolder);
