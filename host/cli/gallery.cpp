// gaugehost gallery: a grid of instrument states in one PNG.
#include "host/cli/commands.h"
#include "host/cli/output_option.h"
#include "host/cli/render_options.h"
#include "host/cli/state_options.h"
#include "host/draw/compositor.h"
#include "host/draw/gallery.h"
#include "host/draw/png.h"

#include <cstdio>

namespace host::cli {

Command addGallery(CLI::App& app)
{
    auto* sub = app.add_subcommand("gallery", "Compose a grid of instrument states into one PNG");
    auto state = std::make_shared<StateOptions>(*sub);
    auto size = std::make_shared<std::optional<Size>>();
    auto output = std::make_shared<std::string>();
    auto path = std::make_shared<std::string>();
    addSizeOption(*sub, *size);
    addOutputOption(*sub, *output)->required();
    sub->add_option("module", *path, "the gauge module (.gau)")->required();
    sub->footer("The state options set the base of every state; each state then sets its own variables over it.");
    return {sub, [state, size, output, path] {
                GaugeSession session(*path);
                session.services.variables = state->variables(session.records);
                session.install();
                session.initialize();
                Compositor compositor(session);
                const Canvas gallery = *size ? composeGallery(session, compositor, galleryStates(), (*size)->width,
                                                              (*size)->height)
                                             : composeGallery(session, compositor, galleryStates());
                session.kill();
                writePng(gallery, *output);
                std::FILE* report = reportStream(*output);
                std::fprintf(report, "wrote %s (%zu states, %d x %d)\n", output->c_str(), galleryStates().size(),
                             gallery.width, gallery.height);
                std::fflush(report);
                return ExitOk;
            }};
}

}  // namespace host::cli
