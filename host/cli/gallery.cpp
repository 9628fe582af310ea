// gaugehost gallery: a grid of instrument states in one PNG.
#include "host/cli/commands.h"
#include "host/draw/compositor.h"
#include "host/draw/gallery.h"
#include "host/draw/png.h"

#include <cstdio>

namespace host::cli {

Command addGallery(CLI::App& app)
{
    auto* sub = app.add_subcommand("gallery", "Compose a grid of instrument states into one PNG");
    auto output = std::make_shared<std::string>();
    auto path = std::make_shared<std::string>();
    sub->add_option("-o,--output", *output, "the PNG file to write")->required();
    sub->add_option("module", *path, "the gauge module (.gau)")->required();
    return {sub, [output, path] {
                GaugeSession session(*path);
                session.install();
                session.initialize();
                Compositor compositor(session);
                const Canvas gallery = composeGallery(session, compositor, galleryStates());
                session.kill();
                writePng(gallery, *output);
                std::printf("wrote %s (%zu states, %d x %d)\n", output->c_str(), galleryStates().size(), gallery.width,
                            gallery.height);
                std::fflush(stdout);
                return ExitOk;
            }};
}

}  // namespace host::cli
