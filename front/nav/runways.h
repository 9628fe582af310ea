// Runway thresholds from an airport file (the apt.dat layout, version 1000 and
// later: land runways as rows of code 100), gzip-compressed or plain.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "navaid.h"

namespace nav {

// The landing threshold of `runway` ("28R") at `airport` ("KSFO"): the runway's end,
// moved along the runway by its displaced threshold. Nothing when the file does not
// list the runway. Throws std::runtime_error when the file cannot be read.
std::optional<Threshold> findThreshold(const std::string& airportFile, std::string_view airport,
                                       std::string_view runway);

}  // namespace nav
