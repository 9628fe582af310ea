// What one frame works out before any element draws: the sprites that are sure to
// replace their windows, in chain order (so that nothing drawn under them is drawn
// in vain), and the boxes where moving pictures were at the last frame and are now.
#pragma once

#include <cstddef>
#include <span>
#include <utility>
#include <vector>

#include "host/draw/spans.h"

namespace host {

class FramePlan {
public:
    // A new frame: no occluders, no boxes.
    void begin();

    // Element `element` replaces its window this frame: all of it, or with `chords`
    // only those columns of each row (a disc of `radius` design pixels).
    void occlude(std::size_t element, const Coverage& window, const std::vector<std::pair<int, int>>* chords,
                 double radius);
    // A box where a moving picture was or is: the base is drawn again there.
    void moved(const Box& box) { boxes_.push_back(box); }

    Occluders all() const { return occluders_; }
    // The occluders of the elements drawn after `element`.
    Occluders after(std::size_t element) const;
    std::span<const Box> boxes() const { return boxes_; }

    // Whether which elements occlude, and how far, differs from the frame that last
    // settled; what follows from it (what each element leaves visible) is worked
    // out again only then.
    bool settle();

    void reserve(std::size_t elements);

private:
    std::vector<Occluder> occluders_;
    std::vector<std::size_t> elements_;
    std::vector<double> radii_;                          // -1: the whole window
    std::vector<std::pair<std::size_t, double>> settled_;  // element and radius of each, when last settled
    bool known_ = false;
    std::vector<Box> boxes_;
};

}  // namespace host
