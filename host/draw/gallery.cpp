#include "host/draw/gallery.h"
#include "contract/host_variables.h"

#include <algorithm>
#include <vector>

#define STB_EASY_FONT_IMPLEMENTATION
#include <stb/stb_easy_font.h>

namespace host {

namespace {

using namespace gauge::var;
constexpr std::uint32_t Nav = NavSignal, GsSignal = GlideslopeSignal;
constexpr Rgba CaptionColour{230, 230, 230, 255};
constexpr Rgba GalleryGround{40, 44, 52, 255};

}  // namespace

const std::vector<GalleryState>& galleryStates()
{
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

void drawCaption(Canvas& canvas, int x, int y, const std::string& text, int scale, Rgba colour)
{
    std::vector<char> buffer(text.size() * 300 + 1024);
    std::vector<char> chars(text.begin(), text.end());
    chars.push_back('\0');
    const int quads = stb_easy_font_print(0, 0, chars.data(), nullptr, buffer.data(), static_cast<int>(buffer.size()));
    struct Vertex {
        float x, y, z;
        unsigned char colour[4];
    };
    const auto* vertices = reinterpret_cast<const Vertex*>(buffer.data());
    for (int q = 0; q < quads; ++q) {
        const Vertex* v = vertices + 4 * q;
        const int x0 = x + static_cast<int>(v[0].x) * scale, y0 = y + static_cast<int>(v[0].y) * scale;
        const int x1 = x + static_cast<int>(v[2].x) * scale, y1 = y + static_cast<int>(v[2].y) * scale;
        for (int row = std::max(y0, 0); row < std::min(y1, canvas.height); ++row) {
            for (int col = std::max(x0, 0); col < std::min(x1, canvas.width); ++col)
                canvas.at(col, row) = colour;
        }
    }
}

std::vector<Canvas> composeStates(GaugeSession& session, Compositor& compositor, const std::vector<GalleryState>& states,
                                  int cellWidth, int cellHeight)
{
    const bool resizing = cellWidth > 0 && cellHeight > 0;
    const Variables defaults = session.services.variables;
    std::vector<Canvas> cells;
    Canvas cell;
    for (const GalleryState& state : states) {
        session.services.variables = defaults;
        for (const auto& [varId, value] : state.variables)
            session.services.variables.set(varId, value);
        compositor.compose(cell);
        cells.push_back(resizing ? resized(cell, cellWidth, cellHeight) : cell);
    }
    session.services.variables = defaults;
    return cells;
}

Canvas layOutGallery(const std::vector<Canvas>& cells, const std::vector<std::string>& captions)
{
    const int width = cells.empty() ? 0 : cells.front().width, height = cells.empty() ? 0 : cells.front().height;
    const int stepX = width + GalleryGap, stepY = height + GalleryCaptionHeight;
    const int rows = (static_cast<int>(cells.size()) + GalleryColumns - 1) / GalleryColumns;
    Canvas gallery(stepX * GalleryColumns + GalleryGap, stepY * rows + GalleryGap, GalleryGround);
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const int x = GalleryGap + static_cast<int>(i % GalleryColumns) * stepX;
        const int y = GalleryGap + static_cast<int>(i / GalleryColumns) * stepY;
        paste(gallery, cells[i], x, y);
        const std::string& caption = i < captions.size() ? captions[i] : std::string();
        std::vector<char> chars(caption.begin(), caption.end());
        chars.push_back('\0');
        const int textWidth = stb_easy_font_width(chars.data()) * 2;
        drawCaption(gallery, x + (width - textWidth) / 2, y + height + 7, caption, 2, CaptionColour);
    }
    return gallery;
}

Canvas composeGallery(GaugeSession& session, Compositor& compositor, const std::vector<GalleryState>& states,
                      int cellWidth, int cellHeight)
{
    std::vector<std::string> captions;
    for (const GalleryState& state : states)
        captions.push_back(state.caption);
    return layOutGallery(composeStates(session, compositor, states, cellWidth, cellHeight), captions);
}

}  // namespace host
