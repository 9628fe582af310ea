// Where the host is, for the commands that start a `gaugehost session`: the module
// argument and --gaugehost, --wine-run, checked before anything starts.
#pragma once

#include <CLI/CLI.hpp>

#include <string>

#include "host_session.h"

struct HostOptions {
    std::string module;
    std::string gaugehost = HSIBENCH_GAUGEHOST;
    std::string wineRun = HSIBENCH_WINE_RUN;

    void add(CLI::App& command);
    HostLaunch launch() const;
};
