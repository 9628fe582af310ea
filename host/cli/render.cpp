// gaugehost render: one instrument state, after any clicks, composed at the design
// size or directly at the panel size asked for, and written as PNG.
#include "cli/conventions.h"
#include "host/cli/commands.h"
#include "host/cli/json_output.h"
#include "host/cli/output_option.h"
#include "host/cli/render_options.h"
#include "host/cli/state_options.h"
#include "host/draw/area_overlay.h"
#include "host/draw/compositor.h"
#include "host/draw/png.h"
#include "host/files/files.h"
#include "host/play/clicks.h"
#include "host/play/evaluate.h"

#include <cstdio>

namespace host::cli {

// Declares the options, then returns the subcommand with the function that carries it out. The
// options write into shared values because parsing happens after this function has returned; the
// lambda's copies of the pointers keep those values alive until it runs.
Command addRender(CLI::App& app)
{
    auto* sub = app.add_subcommand("render", "Compose the instrument in one state and write it as PNG");
    auto state = std::make_shared<StateOptions>(*sub);
    auto clicks = std::make_shared<std::vector<Point>>();
    auto size = std::make_shared<std::optional<PanelSize>>();
    auto output = std::make_shared<std::string>();
    auto path = std::make_shared<std::string>();
    auto areas = std::make_shared<bool>(false);
    auto quiet = std::make_shared<bool>(false);
    auto asJson = std::make_shared<bool>(false);
    addClickOption(*sub, *clicks);
    addSizeOption(*sub, *size);
    sub->add_flag("--areas", *areas,
                  "draw the mouse areas over the picture: each active box outlined in magenta with its cursor and "
                  "event (hex), each open area within the gauge in cyan");
    addOutputOption(*sub, *output)->required();
    addQuietFlag(*sub, *quiet);
    sub->add_flag("--json", *asJson, "print what was drawn (size, clicks) as one JSON document");
    sub->add_option("MODULE", *path, "the gauge module (.gau)")->required();
    commandline::setExample(*sub, "gaugehost render --heading 90 --click 48,310 -o hsi.png Quellar_HSI.gau");
    return {sub, [state, clicks, size, output, path, areas, quiet, asJson] {
                std::string lines;
                json applied = json::array();
                HostedGauge hosted(*path);
                // The records must be there first: variables() compares the --var numbers with
                // what the gauge's elements read.
                hosted.services.variables = state->variables(hosted.records);
                Compositor compositor(hosted.module, hosted.records.chain);
                // Without --size the picture is composed at the design size.
                const PanelSize panel = size->value_or(compositor.designSize());
                const Canvas picture = withRunningGauge(hosted, [&] {
                    // Clicks go before evaluateChain below, so the picture shows the state they
                    // leave behind. One Clicker serves them all, in the order given, and each
                    // click adds both a report line and a JSON entry, whichever is printed later.
                    if (!clicks->empty()) {
                        Clicker clicker(hosted);
                        for (const Point& point : *clicks) {
                            const ClickResult click = clicker.click(point.x, point.y);
                            lines += describeClick(click) + "\n";
                            applied.push_back(clickJson(click, true));
                        }
                    }
                    Canvas composed = compositor.compose(evaluateChain(hosted), panel);
                    // Drawn after composing, so the outlines lie on top of the picture. The design
                    // size goes along because the canvas may have another size under --size.
                    if (*areas && hosted.services.mouseAreas != nullptr)
                        drawMouseAreas(composed, readMouseAreas(hosted.module.image(), hosted.services.mouseAreas),
                                       compositor.designSize());
                    return composed;
                });
                // The picture is written before the report is put together, so an exception here
                // leaves no "wrote" line behind.
                writePng(picture, *output);
                lines += "wrote " + *output + " (" + std::to_string(picture.width) + " x " +
                         std::to_string(picture.height) + ")\n";
                // --json wins over -q: with both, the document is still printed. With -q alone the
                // text is empty, and the callback below prints nothing.
                const std::string printed =
                    *asJson ? jsonText(moduleDocument("render", {{"output", *output}, {"width", picture.width},
                                                               {"height", picture.height}, {"clicks", applied}}))
                    : *quiet ? ""
                             : lines;
                // The callback owns its copies of the stream pointer and the text, so it depends
                // on none of this function's locals.
                whenReplaced([report = reportStream(*output), printed] {
                    std::fputs(printed.c_str(), report);
                    std::fflush(report);
                });
                return ExitOk;
            }};
}

}  // namespace host::cli
