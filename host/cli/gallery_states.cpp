/*
 * Keeps a fixed table of instrument states and plays a module through it, giving one picture per
 * state. composeGalleryStates loads the gauge, then for each state resets the variables, evaluates
 * the chain and composes the frame. The table's order is the shared rule: captions and pictures
 * follow it, and callers pair them by index.
 */
#include "host/cli/gallery_states.h"
#include "contract/host_variables.h"

#include "host/play/evaluate.h"

namespace host::cli {

const std::vector<GalleryState>& galleryStates()
{
    using namespace gauge::var;
    constexpr std::uint32_t Nav = NavSignal, GsSignal = GlideslopeSignal;
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. A state lists just what it changes: "distance 9.5" leaves the heading to the base.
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

std::vector<std::string> galleryCaptions()
{
    std::vector<std::string> captions;
    for (const GalleryState& state : galleryStates())
        captions.push_back(state.caption);
    return captions;
}

GalleryPictures composeGalleryStates(const std::string& path, const StateOptions& state,
                                     const std::optional<PanelSize>& size)
{
    HostedGauge hosted(path);
    const Variables base = state.variables(hosted.records);
    Compositor compositor(hosted.module, hosted.records.chain);
    const PanelSize panel = size.value_or(compositor.designSize());
    // The design size is recorded even when `size` overrides it for drawing, because diff compares
    // designs.
    GalleryPictures composed{compositor.designSize(), {}};
    // The whole loop runs inside one installation of the gauge, since evaluating the chain needs
    // the records that installing binds.
    withRunningGauge(hosted, [&] {
        for (const GalleryState& galleryState : galleryStates()) {
            // Starts each state from the base again. Without this "NAV flag: nav 0" would inherit
            // the distance of -1 from the state before it, and its picture would depend on the
            // table's order.
            hosted.services.variables = base;
            for (const auto& [varId, value] : galleryState.variables)
                hosted.services.variables.set(varId, value);
            composed.pictures.push_back(compositor.frame(evaluateChain(hosted), panel));
        }
    });
    return composed;
}

}  // namespace host::cli
