// hsibench nav: what the instrument shows at one position, with a navaid tuned.
#pragma once

#include <CLI/CLI.hpp>

#include <optional>
#include <string>

struct NavQuery {
    std::string navaid;
    std::string at;       // LAT,LON,ALT_FT
    std::string navdata;  // empty: the installed navaid file
    std::optional<double> heading, course;
    bool json = false;
};

// Registers the command and its options on `app`.
CLI::App* addNavCommand(CLI::App& app, NavQuery& query);

// Answers the query on standard output.
void printNavigation(const NavQuery& query);
