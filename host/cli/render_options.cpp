/*
 * Parses the --click and --size texts and turns a click's result into a report line or a JSON
 * object. Both options split their text with parsePair, whose halves go through parseInt, and a
 * text that does not fit ends the parse with a ValidationError. describeClick and clickJson read
 * the same ClickResult, so a new field belongs in both.
 */
#include "host/cli/render_options.h"
#include "host/cli/numbers.h"
#include "host/pe/text.h"

#include <cstdio>

namespace host::cli {

namespace {

// Two whole numbers around one separator character.
std::optional<std::pair<int, int>> parsePair(const std::string& text, char separator)
{
    // Splits at the first separator only: "48,310" gives 48 and 310, while "1,2,3" leaves "2,3" as
    // the second half, which parseInt refuses.
    const auto at = text.find(separator);
    if (at == std::string::npos)
        return std::nullopt;
    const auto first = parseInt(text.substr(0, at));
    const auto second = parseInt(text.substr(at + 1));
    if (!first || !second)
        return std::nullopt;
    return std::pair{*first, *second};
}

std::string format(const char* pattern, double value)
{
    char text[64];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

}  // namespace

void addClickOption(CLI::App& command, std::vector<Point>& clicks)
{
    // The callback keeps a reference to clicks, which must therefore outlive the parse. Refusing
    // extra arguments ties each --click to one value; otherwise a MODULE typed after it would be
    // taken for another point.
    command
        .add_option_function<std::vector<std::string>>(
            "--click",
            [&clicks](const std::vector<std::string>& items) {
                for (const std::string& item : items) {
                    const auto point = parsePair(item, ',');
                    if (!point)
                        throw CLI::ValidationError("--click", "'" + item + "' is not X,Y (two whole design pixels)");
                    clicks.push_back({point->first, point->second});
                }
            },
            "click the design-pixel point X,Y before drawing (repeatable, applied in order)")
        ->type_name("X,Y")
        ->allow_extra_args(false);
}

void addSizeOption(CLI::App& command, std::optional<PanelSize>& size)
{
    command
        .add_option_function<std::string>(
            "--size",
            [&size](const std::string& text) {
                // A capital X is tried only when the small one gives no pair, so "146X171" works
                // as well.
                auto pair = parsePair(text, 'x');
                if (!pair)
                    pair = parsePair(text, 'X');
                // "0x171" parses as a pair but is refused here, as a side must be at least 1.
                if (!pair || pair->first < 1 || pair->second < 1 || pair->first > MaxPanelSide ||
                    pair->second > MaxPanelSide)
                    throw CLI::ValidationError("--size", "'" + text + "' is not WxH (each side 1 to " +
                                                             std::to_string(MaxPanelSide) + " pixels)");
                size = PanelSize{pair->first, pair->second};
            },
            "compose the picture at this panel size, e.g. 146x171 (default: the design size)")
        ->type_name("WxH");
}

std::string describeClick(const ClickResult& click)
{
    std::string text = "click (" + std::to_string(click.x) + ", " + std::to_string(click.y) + "): ";
    // A miss ends the line here, before the box and area are read.
    if (!click.hit)
        return text + "no mouse area";
    const std::string event = hex(click.eventId());
    text += "box " + std::to_string(click.box.entry) + " in area " + std::to_string(click.area.entry) +
            ", cursor " + std::to_string(click.cursorId()) + ", help " + std::to_string(click.helpId()) +
            ", event " + event;
    if (!click.applied)
        return text + ": no meaning in this host";
    // %g drops trailing zeros, so 55.0 prints as 55.
    return text + ": course " + format("%g", click.courseBefore) + " -> " + format("%g", click.courseAfter);
}

nlohmann::ordered_json clickJson(const ClickResult& click, bool applying)
{
    nlohmann::ordered_json answer = {{"x", click.x}, {"y", click.y}, {"hit", click.hit}};
    if (click.hit) {
        answer["box"] = click.box.entry;
        answer["area"] = click.area.entry;
        answer["cursorId"] = click.cursorId();
        answer["helpId"] = click.helpId();
        answer["eventId"] = click.eventId();
    }
    // Does not depend on hit: an applied click that missed still reports these three fields.
    if (applying) {
        answer["applied"] = click.applied;
        answer["courseBefore"] = click.courseBefore;
        answer["courseAfter"] = click.courseAfter;
    }
    return answer;
}


}  // namespace host::cli
