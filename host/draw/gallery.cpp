/*
 * Lays pictures of one size out in a grid and writes a centred caption under each. The cell size
 * comes from the first picture, and captions are drawn as filled rectangles made from the font
 * library's quads, clipped to the canvas.
 */
#include "host/draw/gallery.h"

#include <algorithm>
#include <vector>

#define STB_EASY_FONT_IMPLEMENTATION
#include <stb/stb_easy_font.h>

namespace host {

namespace {

constexpr Rgba CaptionColour{230, 230, 230, 255};
constexpr Rgba GalleryGround{40, 44, 52, 255};

}  // namespace

void drawCaption(Canvas& canvas, int x, int y, const std::string& text, int scale, Rgba colour)
{
    std::vector<char> buffer(text.size() * 300 + 1024);
    // The library takes a mutable, zero-terminated string, hence the copy.
    std::vector<char> chars(text.begin(), text.end());
    chars.push_back('\0');
    const int quads = stb_easy_font_print(0, 0, chars.data(), nullptr, buffer.data(), static_cast<int>(buffer.size()));
    // This must match the library's vertex layout of 16 bytes, four vertices to a quad; vertices 0
    // and 2 are opposite corners.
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

Canvas layOutGallery(const std::vector<Canvas>& pictures, const std::vector<std::string>& captions)
{
    const int width = pictures.empty() ? 0 : pictures.front().width;
    const int height = pictures.empty() ? 0 : pictures.front().height;
    const int stepX = width + GalleryGap, stepY = height + GalleryCaptionHeight;
    // Rounds up, so 11 pictures take 3 rows; none take 0 rows and leave only a strip of ground.
    const int rows = (static_cast<int>(pictures.size()) + GalleryColumns - 1) / GalleryColumns;
    Canvas gallery(stepX * GalleryColumns + GalleryGap, stepY * rows + GalleryGap, GalleryGround);
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        const int x = GalleryGap + static_cast<int>(i % GalleryColumns) * stepX;
        const int y = GalleryGap + static_cast<int>(i / GalleryColumns) * stepY;
        paste(gallery, pictures[i], x, y);
        // Pictures without a caption of their own get an empty one.
        const std::string caption = i < captions.size() ? captions[i] : std::string();
        std::vector<char> chars(caption.begin(), caption.end());
        chars.push_back('\0');
        // Half size where the caption would not fit under a small picture.
        const int scale = stb_easy_font_width(chars.data()) * 2 <= width + GalleryGap ? 2 : 1;
        // Text may run into half the gap on each side: at picture width 100, a font width of 55 is
        // doubled to 110 and starts 5 pixels left of the picture.
        const int textWidth = stb_easy_font_width(chars.data()) * scale;
        drawCaption(gallery, x + (width - textWidth) / 2, y + height + 7 + (2 - scale) * 3, caption, scale,
                    CaptionColour);
    }
    return gallery;
}

}  // namespace host
