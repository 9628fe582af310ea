/*
 * Keeps a frame's occluders in parallel vectors, one entry each per occluder, beside the boxes to
 * redraw. After begin(), occluders must be added in ascending element order, since after() relies
 * on it; settle() then compares them with the last settled set.
 */
#include "host/draw/frame_plan.h"

namespace host {

void FramePlan::begin()
{
    occluders_.clear();
    elements_.clear();
    radii_.clear();
    boxes_.clear();
}

void FramePlan::occlude(std::size_t element, const Coverage& window, const std::vector<std::pair<int, int>>* chords,
                        double radius)
{
    occluders_.push_back({&window, chords});
    elements_.push_back(element);
    radii_.push_back(chords == nullptr ? -1.0 : radius);
}

Occluders FramePlan::after(std::size_t element) const
{
    std::size_t later = 0;
    // With occluders from elements 2, 5 and 7, after(5) skips two and returns a view of the last,
    // which later changes to the vector can invalidate.
    while (later < elements_.size() && elements_[later] <= element)
        ++later;
    return {occluders_.data() + later, occluders_.size() - later};
}

bool FramePlan::settle()
{
    bool same = known_ && settled_.size() == occluders_.size();
    for (std::size_t j = 0; same && j < occluders_.size(); ++j)
        same = settled_[j] == std::pair{elements_[j], radii_[j]};
    if (same)
        return false;
    settled_.clear();
    for (std::size_t j = 0; j < occluders_.size(); ++j)
        settled_.emplace_back(elements_[j], radii_[j]);
    known_ = true;
    return true;
}

void FramePlan::reserve(std::size_t elements)
{
    occluders_.reserve(elements);
    elements_.reserve(elements);
    radii_.reserve(elements);
    settled_.reserve(elements);
    boxes_.reserve(2 * elements);
}

}  // namespace host
