// gaugehost gallery: a grid of instrument states in one PNG: a heading sweep, the
// course pointer and bar, the drums rolling, each flag, the glideslope's travel.
#include "cli/conventions.h"
#include "host/cli/commands.h"
#include "host/cli/json_output.h"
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
    // Shared pointers, because parsing fills these values after addGallery has returned and the
    // command reads them after that.
    auto state = std::make_shared<StateOptions>(*sub);
    auto size = std::make_shared<std::optional<PanelSize>>();
    auto output = std::make_shared<std::string>();
    auto path = std::make_shared<std::string>();
    auto quiet = std::make_shared<bool>(false);
    auto asJson = std::make_shared<bool>(false);
    addSizeOption(*sub, *size);
    // Required, unlike the sheet of diff, so the command writes the picture without testing
    // whether a path was given.
    addOutputOption(*sub, *output)->required();
    addQuietFlag(*sub, *quiet);
    sub->add_flag("--json", *asJson, "print what was drawn (the states and their size) as one JSON document");
    sub->add_option("MODULE", *path, "the gauge module (.gau)")->required();
    sub->footer("The state options set the base of every state; each state then sets its own variables over it. "
                "--size is the size of each state's picture.");
    commandline::setExample(*sub, "gaugehost gallery --size 146x171 -o gallery.png Quellar_HSI.gau");
    return {sub, [state, size, output, path, quiet, asJson] {
                // All states are composed before the file is written, so a module that fails
                // partway through leaves no partial gallery.
                const GalleryPictures composed = composeGalleryStates(*path, *state, *size);
                // Pictures and captions both follow the order of galleryStates(), which is what
                // pairs them here.
                const Canvas gallery = layOutGallery(composed.pictures, galleryCaptions());
                writePng(gallery, *output);
                // The size of one state's picture, as opposed to gallery.width and gallery.height,
                // which span the whole grid. It falls back to 0 when there are no pictures.
                const int cellWidth = composed.pictures.empty() ? 0 : composed.pictures.front().width;
                const int cellHeight = composed.pictures.empty() ? 0 : composed.pictures.front().height;
                // --json is tested first and so overrides --quiet; --quiet alone yields an empty
                // string, and the callback below then writes nothing.
                const std::string printed =
                    *asJson ? jsonText(moduleDocument("gallery", {{"output", *output}, {"width", gallery.width},
                                                                {"height", gallery.height},
                                                                {"cellWidth", cellWidth}, {"cellHeight", cellHeight},
                                                                {"states", galleryCaptions()}}))
                    : *quiet ? ""
                             : "wrote " + *output + " (" + std::to_string(galleryStates().size()) + " states, " +
                                   std::to_string(gallery.width) + " x " + std::to_string(gallery.height) + ")\n";
                // The stream is chosen now and the text is copied into the callback, so neither
                // depends on this function's locals later. Text and JSON share the stream here.
                whenReplaced([report = reportStream(*output), printed] {
                    std::fputs(printed.c_str(), report);
                    std::fflush(report);
                });
                return ExitOk;
            }};
}

}  // namespace host::cli
