// Command-line pieces of the drawing commands: design-pixel points for clicks,
// a panel size, and the one-line account of a click.
#pragma once

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

#include "cli/panel_size.h"
#include "host/draw/canvas.h"
#include "host/play/clicks.h"

namespace host::cli {

struct Point {
    int x, y;
};

using commandline::MaxPanelSide;

// --click X,Y, repeatable, in the order given.
void addClickOption(CLI::App& command, std::vector<Point>& clicks);
// --size WxH, each side 1 to MaxPanelSide.
void addSizeOption(CLI::App& command, std::optional<PanelSize>& size);

// "click (31, 300): box 2 in area 1, cursor 2, help 42022, event 0x1007E: course 55 -> 54"
std::string describeClick(const ClickResult& click);

// The same as JSON: x, y, hit; on a hit box, area, cursorId, helpId, eventId; and
// when `applying`, applied, courseBefore and courseAfter. The session's click and
// point answers and `gaugehost click --json` carry it.
nlohmann::ordered_json clickJson(const ClickResult& click, bool applying);

}  // namespace host::cli
