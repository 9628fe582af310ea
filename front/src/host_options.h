// Where the host is, for the commands that start a `gaugehost session`: the module
// argument and --gaugehost, --wine-run, checked before anything starts.
#pragma once

#include <CLI/CLI.hpp>

#include <string>

#include "client/host_client.h"
#include "installed_paths.h"

struct HostOptions {
    std::string module;
    std::string gaugehost = defaultGaugehost();  // the gaugehost command, or gaugehost.exe with wineRun
    std::string wineRun;                         // empty: gaugehost is the command

    void add(CLI::App& command);
    HostLaunch launch() const;
};
