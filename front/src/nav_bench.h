// The navigation library's speed figures for hsibench bench: the installed navaid
// file read and indexed, and the model from one position to every variable.
#pragma once

#include <string>
#include <vector>

struct NavFigure {
    std::string label;
    double value;
    std::string unit, note;
};

// Each the best of `rounds` (at least five); empty when no navaid file is installed.
std::vector<NavFigure> navigationFigures(int rounds);
