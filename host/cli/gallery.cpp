// gaugehost gallery: a grid of instrument states in one PNG: a heading sweep, the
// course pointer and bar, the drums rolling, each flag, the glideslope's travel.
#include "contract/host_variables.h"
#include "host/cli/commands.h"
#include "host/draw/compositor.h"
#include "host/draw/gallery.h"
#include "host/draw/png.h"
#include "host/play/evaluate.h"

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace host::cli {

namespace {

struct GalleryState {
    std::string caption;
    std::vector<std::pair<std::uint32_t, double>> variables;  // set over our default state
};

const std::vector<GalleryState>& galleryStates()
{
    using namespace gauge::var;
    constexpr std::uint32_t Nav = NavSignal, GsSignal = GlideslopeSignal;
    static const std::vector<GalleryState> states = {
        {"heading 0", {{Heading, 0}, {Course, 0}, {Deviation, 0}}},
        {"heading 45", {{Heading, 45}, {Course, 0}, {Deviation, 0}}},
        {"heading 90", {{Heading, 90}, {Course, 0}, {Deviation, 0}}},
        {"heading 180", {{Heading, 180}, {Course, 0}, {Deviation, 0}}},
        {"heading 270", {{Heading, 270}, {Course, 0}, {Deviation, 0}}},

        {"course 75, dev 0", {{Heading, 30}, {Course, 75}, {Deviation, 0}}},
        {"dev +62.9", {{Heading, 30}, {Course, 75}, {Deviation, 62.9}}},
        {"dev -62.9", {{Heading, 30}, {Course, 75}, {Deviation, -62.9}}},
        {"dev +125.7", {{Heading, 30}, {Course, 75}, {Deviation, 125.7}}},
        {"dev -125.7", {{Heading, 30}, {Course, 75}, {Deviation, -125.7}}},

        {"course 359.5", {{Heading, 340}, {Course, 359.5}}},
        {"distance 9.5", {{Distance, 9.5}}},
        {"distance 19.95", {{Distance, 19.95}}},
        {"distance 99.95", {{Distance, 99.95}}},
        {"distance 199.9", {{Distance, 199.9}}},

        {"miles flag: 250", {{Distance, 250}}},
        {"miles flag: -1", {{Distance, -1}}},
        {"NAV flag: nav 0", {{Nav, 0}}},
        {"GS flag: gs 0", {{GsSignal, 0}}},
        {"flags stowed", {{Distance, 42}, {Nav, 1}, {GsSignal, 1}}},

        {"glideslope -120", {{Glideslope, -120}}},
        {"glideslope 0", {{Glideslope, 0}}},
        {"glideslope +119", {{Glideslope, 119}}},
        {"flags in view", {{Distance, 250}, {Nav, 0}, {GsSignal, 0}}},
    };
    return states;
}

}  // namespace

Command addGallery(CLI::App& app)
{
    auto* sub = app.add_subcommand("gallery", "Compose a grid of instrument states into one PNG");
    auto output = std::make_shared<std::string>();
    auto path = std::make_shared<std::string>();
    sub->add_option("-o,--output", *output, "the PNG file to write")->required();
    sub->add_option("module", *path, "the gauge module (.gau)")->required();
    return {sub, [output, path] {
                GaugeSession session(*path);
                const BitmapSet bitmaps(session.module, bitmapsDrawnBy(session.records.chain));
                Compositor compositor(session.records.chain, bitmaps);
                const Canvas gallery = withRunningGauge(session, [&] {
                    std::vector<GalleryCell> cells;
                    for (const GalleryState& state : galleryStates()) {
                        session.services.variables = Variables();
                        for (const auto& [varId, value] : state.variables)
                            session.services.variables.set(varId, value);
                        cells.push_back({state.caption, evaluateChain(session)});
                    }
                    return composeGallery(compositor, cells);
                });
                writePng(gallery, *output);
                std::printf("wrote %s (%zu states, %d x %d)\n", output->c_str(), galleryStates().size(), gallery.width,
                            gallery.height);
                std::fflush(stdout);
                return ExitOk;
            }};
}

}  // namespace host::cli
