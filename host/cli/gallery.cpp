// gaugehost gallery: a grid of instrument states in one PNG: a heading sweep, the
// course pointer and bar, the drums rolling, each flag, the glideslope's travel.
#include "host/cli/commands.h"
#include "host/cli/gallery_states.h"
#include "host/cli/output_option.h"
#include "host/cli/render_options.h"
#include "host/cli/state_options.h"
#include "host/draw/gallery.h"
#include "host/draw/png.h"
#include "host/files/files.h"

#include <cstdio>
#include <string>
#include <vector>

namespace host::cli {

Command addGallery(CLI::App& app)
{
    auto* sub = app.add_subcommand("gallery", "Compose a grid of instrument states into one PNG");
    auto state = std::make_shared<StateOptions>(*sub);
    auto size = std::make_shared<std::optional<PanelSize>>();
    auto output = std::make_shared<std::string>();
    auto path = std::make_shared<std::string>();
    addSizeOption(*sub, *size);
    addOutputOption(*sub, *output)->required();
    sub->add_option("module", *path, "the gauge module (.gau)")->required();
    sub->footer("The state options set the base of every state; each state then sets its own variables over it. "
                "--size is the size of each state's picture.");
    return {sub, [state, size, output, path] {
                const GalleryPictures composed = composeGalleryStates(*path, *state, *size);
                const Canvas gallery = layOutGallery(composed.pictures, galleryCaptions());
                writePng(gallery, *output);
                whenReplaced([output, width = gallery.width, height = gallery.height] {
                    std::FILE* report = reportStream(*output);
                    std::fprintf(report, "wrote %s (%zu states, %d x %d)\n", output->c_str(), galleryStates().size(),
                                 width, height);
                    std::fflush(report);
                });
                return ExitOk;
            }};
}

}  // namespace host::cli
