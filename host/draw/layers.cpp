#include "host/draw/layers.h"

#include <algorithm>
#include <cmath>

namespace host {

namespace {

// Panel coordinates are kept well inside the int range, whatever a record says.
constexpr double Far = 1 << 29;

int panelCoordinate(double value)
{
    return static_cast<int>(std::clamp(value, -Far, Far));
}

// The picture placed at (x, y) sampled into a transparent canvas that covers every
// panel pixel it can touch; (left, top) is the panel pixel of the canvas's (0, 0).
Canvas sampledAtPlace(const SampledImage& picture, double x, double y, PanelScale scale, int& left, int& top)
{
    const PanelPicture atPanel(picture, scale);
    left = panelCoordinate(std::floor(x * scale.x) - 1);
    top = panelCoordinate(std::floor(y * scale.y) - 1);
    const int right = panelCoordinate(std::ceil((x + picture.width()) * scale.x) + 1);
    const int bottom = panelCoordinate(std::ceil((y + picture.height()) * scale.y) + 1);
    Canvas sampled(std::max(right - left, 0), std::max(bottom - top, 0), Rgba{});
    const Sampler sampler(atPanel.image(), atPanel.map(placedAt(x, y, scale)).from(left, top));
    for (int row = 0; row < sampled.height; ++row)
        sampler.run(sampled, row, 0, sampled.width);
    return sampled;
}

}  // namespace

Mapping placedAt(double x, double y, PanelScale scale)
{
    return {0.5 / scale.x - x, 1.0 / scale.x, 0.0, 0.5 / scale.y - y, 0.0, 1.0 / scale.y};
}

PanelPicture::PanelPicture(const SampledImage& design, PanelScale scale) : design_(&design)
{
    if (scale.x < 1.0 || scale.y < 1.0) {
        shrunk_ = shrunk(design, scale.x, scale.y);
        kx_ = static_cast<double>(shrunk_->width()) / design.width();
        ky_ = static_cast<double>(shrunk_->height()) / design.height();
    }
}

Layer layerOf(const SampledImage& picture, double x, double y, PanelScale scale)
{
    int left = 0, top = 0;
    const Canvas sampled = sampledAtPlace(picture, x, y, scale, left, top);
    return layerFrom(sampled, left, top);
}

Coverage coverageOf(const SampledImage& window, double x, double y, PanelScale scale)
{
    int left = 0, top = 0;
    const Canvas sampled = sampledAtPlace(window, x, y, scale, left, top);
    return coverageFrom(sampled, left, top);
}

}  // namespace host
