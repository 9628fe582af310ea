// gaugehost diff: two builds of a gauge composed over the gallery's states and
// compared pixel by pixel: per state, how many pixels differ and by how much, and a
// sheet that shows where. Exit 0 when every state looks the same, 1 when one differs.
#include "cli/conventions.h"
#include "host/cli/commands.h"
#include "host/cli/gallery_states.h"
#include "host/cli/json_output.h"
#include "host/cli/output_option.h"
#include "host/cli/render_options.h"
#include "host/cli/state_options.h"
#include "host/draw/difference.h"
#include "host/draw/gallery.h"
#include "host/draw/png.h"
#include "host/files/files.h"

#include <cstdio>
#include <sstream>
#include <stdexcept>

namespace host::cli {

namespace {

// Rounds to one decimal for the text report, so a mean of 0.04 over differing pixels reads "0.0";
// the JSON rows take difference.mean unrounded.
std::string number(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

}  // namespace

Command addDiff(CLI::App& app)
{
    auto* sub = app.add_subcommand("diff", "Compose two modules over the gallery's states and compare the pictures");
    // The option values live behind shared pointers because the parser writes them after addDiff
    // has returned, and the command reads them later still. Plain locals bound to the options
    // would dangle by then; the lambda below shares ownership and keeps them alive.
    auto state = std::make_shared<StateOptions>(*sub);
    auto size = std::make_shared<std::optional<PanelSize>>();
    auto output = std::make_shared<std::string>();
    auto first = std::make_shared<std::string>();
    auto second = std::make_shared<std::string>();
    auto asJson = std::make_shared<bool>(false);
    auto quiet = std::make_shared<bool>(false);
    addSizeOption(*sub, *size);
    addOutputOption(*sub, *output,
                    "write a sheet of where the pictures differ: each state as A dimmed, with the pixels that "
                    "differ in red, brighter the larger the difference");
    sub->add_option("A", *first, "the first gauge module (.gau)")->required();
    sub->add_option("B", *second, "the second gauge module (.gau)")->required();
    sub->add_flag("--json", *asJson, "print the comparison as one JSON document");
    sub->add_flag("-q,--quiet", *quiet, "print nothing: the exit code says whether a state differs");
    sub->footer("The state options set the base of every state, as in gallery.\n\n"
                "Exit codes, as cmp and diff give them: 0 every state the same; 1 a state differs; 2 trouble "
                "(bad arguments or input, or a module that cannot be used).");
    commandline::setExample(*sub, "gaugehost diff -o changes.png old/Quellar_HSI.gau Quellar_HSI.gau");
    // Command is initialised by position, so inWorker has to be spelled out after the lambda for
    // ExitTrouble to reach troubleCode. That code keeps bad input apart from exit 1, which here
    // means that a state differs.
    return {sub, [state, size, output, first, second, asJson, quiet] {
                // One module after the other, each killed before the next is loaded.
                const GalleryPictures a = composeGalleryStates(*first, *state, *size);
                const GalleryPictures b = composeGalleryStates(*second, *state, *size);
                // The designs are compared, not the pictures: a 146 x 171 and a 292 x 342 design
                // are refused even when --size would draw both alike. Without --size each module
                // is drawn at its own design size, so past this check the pictures of a state
                // match in size.
                if (!(a.design == b.design))
                    throw std::invalid_argument("the designs differ in size (" + std::to_string(a.design.width) +
                                                " x " + std::to_string(a.design.height) + " and " +
                                                std::to_string(b.design.width) + " x " +
                                                std::to_string(b.design.height) + "): no pixel can be compared");
                // composeGalleryStates adds one picture per state in this table's order, so the
                // index i names the same state in the table, in a and in b.
                const auto& states = galleryStates();
                json rows = json::array();
                std::ostringstream text;
                std::vector<Canvas> maps;
                std::vector<std::string> captions;
                int differing = 0;
                for (std::size_t i = 0; i < states.size(); ++i) {
                    const PictureDifference difference = compare(a.pictures[i], b.pictures[i]);
                    // Adds the truth value, not the pixel count: states with 0, 12 and 3 differing
                    // pixels bring the count to 2.
                    differing += difference.pixels > 0;
                    rows.push_back({{"state", states[i].caption}, {"pixels", difference.pixels},
                                    {"largest", difference.largest}, {"mean", difference.mean}});
                    text << "  " << states[i].caption << ": ";
                    if (difference.pixels == 0)
                        text << "same\n";
                    else
                        text << difference.pixels << " pixels differ, by up to " << difference.largest
                             << " (mean " << number(difference.mean) << ") of 255\n";
                    // The maps are built just when a sheet is wanted. Each map gets its caption in
                    // the same step, so the two lists stay paired for layOutGallery.
                    if (!output->empty()) {
                        maps.push_back(differenceMap(a.pictures[i], b.pictures[i]));
                        captions.push_back(difference.pixels == 0 ? "same"
                                                                  : std::to_string(difference.pixels) + " px");
                    }
                }
                // Depends on the option alone, so a sheet is written even when no state differs.
                if (!output->empty())
                    writePng(layOutGallery(maps, captions), *output);
                // Every picture of a run has one size, so the first speaks for all. The test for
                // empty keeps front() off an empty vector and reports 0 instead.
                const int cellWidth = a.pictures.empty() ? 0 : a.pictures.front().width;
                const int cellHeight = a.pictures.empty() ? 0 : a.pictures.front().height;
                std::string printed;
                if (*asJson) {
                    printed = jsonText(moduleDocument(
                        "diff", {{"a", *first}, {"b", *second}, {"width", cellWidth}, {"height", cellHeight},
                                 {"same", differing == 0}, {"differing", differing}, {"states", rows},
                                 {"sheet", output->empty() ? json(nullptr) : json(*output)}}));
                } else {
                    // The header and the closing count frame the lines gathered in the loop: with
                    // 2 of the 24 states differing, the last of them reads "2 of 24 states
                    // differ".
                    printed = *first + " and " + *second + ", " + std::to_string(states.size()) + " states at " +
                              std::to_string(cellWidth) + " x " + std::to_string(cellHeight) + ":\n" + text.str() +
                              (differing == 0 ? "the same in every state\n"
                                              : std::to_string(differing) + " of " + std::to_string(states.size()) +
                                                    " states differ\n");
                    if (!output->empty())
                        printed += "wrote " + *output + "\n";
                }
                // JSON goes to standard output whatever the sheet's path is; the text report goes
                // where reportStream puts it for that path.
                std::FILE* report = *asJson ? stdout : reportStream(*output);
                // Everything is captured by value, so the callback needs none of this function's
                // locals when it runs. --json wins over --quiet: with both the document is
                // printed, with -q alone nothing is.
                whenReplaced([report, printed, show = !*quiet || *asJson] {
                    if (show)
                        std::fputs(printed.c_str(), report);
                    std::fflush(report);
                });
                // Taken from the count, not from what was printed, so --quiet and --json leave the
                // exit code as it is.
                return differing == 0 ? ExitOk : ExitFindings;
            },
            false, ExitTrouble};
}

}  // namespace host::cli
