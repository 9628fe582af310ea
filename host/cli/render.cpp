// gaugehost render: one instrument state, after any clicks, composed at the design
// size or directly at the panel size asked for, and written as PNG.
#include "host/cli/commands.h"
#include "host/cli/render_options.h"
#include "host/cli/state_options.h"
#include "host/draw/compositor.h"
#include "host/draw/png.h"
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
    addClickOption(*sub, *clicks);
    addSizeOption(*sub, *size);
    sub->add_option("-o,--output", *output, "the PNG file to write")->required();
    sub->add_option("module", *path, "the gauge module (.gau)")->required();
    return {sub, [state, clicks, size, output, path] {
                GaugeSession session(*path);
                session.services.variables = state->variables();
                const BitmapSet bitmaps(session.module, bitmapsDrawnBy(session.records.chain));
                Compositor compositor(session.records.chain, bitmaps);
                const PanelSize panel = size->value_or(compositor.designSize());
                const Canvas picture = withRunningGauge(session, [&] {
                    if (!clicks->empty()) {
                        Clicker clicker(session);
                        for (const Point& point : *clicks)
                            std::printf("%s\n", describeClick(clicker.click(point.x, point.y)).c_str());
                    }
                    return compositor.compose(evaluateChain(session), panel);
                });
                writePng(picture, *output);
                std::printf("wrote %s (%d x %d)\n", output->c_str(), picture.width, picture.height);
                std::fflush(stdout);
                return ExitOk;
            }};
}

}  // namespace host::cli
