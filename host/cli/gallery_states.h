// The gallery's instrument states (a heading sweep, the course pointer and bar, the
// drums rolling, each flag, the glideslope's travel), which gallery draws and diff
// compares, each set over a base state.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/cli/state_options.h"
#include "host/draw/compositor.h"

namespace host::cli {

struct GalleryState {
    std::string caption;
    std::vector<std::pair<std::uint32_t, double>> variables;  // set over the base state
};

const std::vector<GalleryState>& galleryStates();
std::vector<std::string> galleryCaptions();

// The module at `path` in every gallery state: each evaluated on the running gauge
// over the base that `state` gives, and composed at `size` (the design size by
// default). The gauge is killed before this returns.
struct GalleryPictures {
    PanelSize design;
    std::vector<Canvas> pictures;  // in the order of galleryStates()
};
GalleryPictures composeGalleryStates(const std::string& path, const StateOptions& state,
                                     const std::optional<PanelSize>& size);

}  // namespace host::cli
