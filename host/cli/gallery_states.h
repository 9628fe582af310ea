// The gallery's instrument states (a heading sweep, the course pointer and bar, the
// drums rolling, each flag, the glideslope's travel), which gallery draws and diff
// compares, each set over a base state.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "host/draw/gallery.h"
#include "host/play/session.h"
#include "host/play/variables.h"

namespace host::cli {

struct GalleryState {
    std::string caption;
    std::vector<std::pair<std::uint32_t, double>> variables;  // set over the base state
};

const std::vector<GalleryState>& galleryStates();

// Each state evaluated on the running gauge: `base` with the state's variables set
// over it. The session's variables are `base` afterwards.
std::vector<GalleryCell> galleryCells(GaugeSession& session, const Variables& base);

}  // namespace host::cli
