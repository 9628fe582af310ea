// gaugehost render: one instrument state, after any clicks, composed at the design
// size or directly at the panel size asked for, and written as PNG.
#include "host/cli/commands.h"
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

Command addRender(CLI::App& app)
{
    auto* sub = app.add_subcommand("render", "Compose the instrument in one state and write it as PNG");
    auto state = std::make_shared<StateOptions>(*sub);
    auto clicks = std::make_shared<std::vector<Point>>();
    auto size = std::make_shared<std::optional<PanelSize>>();
    auto output = std::make_shared<std::string>();
    auto path = std::make_shared<std::string>();
    auto areas = std::make_shared<bool>(false);
    addClickOption(*sub, *clicks);
    addSizeOption(*sub, *size);
    sub->add_flag("--areas", *areas,
                  "draw the mouse areas over the picture: each active box outlined in magenta with its cursor and "
                  "event (hex), each open area within the gauge in cyan");
    addOutputOption(*sub, *output)->required();
    sub->add_option("module", *path, "the gauge module (.gau)")->required();
    return {sub, [state, clicks, size, output, path, areas] {
                std::FILE* report = reportStream(*output);
                GaugeSession session(*path);
                session.services.variables = state->variables(session.records);
                Compositor compositor(session.module, session.records.chain);
                const PanelSize panel = size->value_or(compositor.designSize());
                const Canvas picture = withRunningGauge(session, [&] {
                    if (!clicks->empty()) {
                        Clicker clicker(session);
                        for (const Point& point : *clicks)
                            std::fprintf(report, "%s\n", describeClick(clicker.click(point.x, point.y)).c_str());
                    }
                    Canvas composed = compositor.compose(evaluateChain(session), panel);
                    if (*areas && session.services.mouseAreas != nullptr)
                        drawMouseAreas(composed, readMouseAreas(session.module.image(), session.services.mouseAreas),
                                       compositor.designSize());
                    return composed;
                });
                writePng(picture, *output);
                whenReplaced([report, output, width = picture.width, height = picture.height] {
                    std::fprintf(report, "wrote %s (%d x %d)\n", output->c_str(), width, height);
                    std::fflush(report);
                });
                return ExitOk;
            }};
}

}  // namespace host::cli
