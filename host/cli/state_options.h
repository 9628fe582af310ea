// The instrument state on a command line: named options for the variables that
// the instrument reads (--heading, --course, ...) and a generic --var N=V. Shared
// by every command that evaluates or draws the gauge.
#pragma once

#include <CLI/CLI.hpp>

#include <memory>

#include "host/load/records.h"
#include "host/play/variables.h"

namespace host::cli {

class StateOptions {
public:
    // Adds the options to `command`; values given there override the defaults.
    explicit StateOptions(CLI::App& command);

    // The defaults with the given values applied. A named option and a --var for the
    // same variable are an error (std::invalid_argument); a --var for a variable that
    // no element of `records` reads gets a warning on standard error.
    Variables variables(const GaugeRecords& records) const;

private:
    struct Given;
    std::shared_ptr<Given> given_;
};

}  // namespace host::cli
