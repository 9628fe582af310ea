// Floating-point RGB canvas that collects anti-aliased cairo layers, one colour per layer, the
// font file and the outlines that lettering is set from.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct Rgb {
    uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
    auto operator<=>(const Rgb&) const = default;
};

struct Pt {
    double x = 0, y = 0;
};

// A flattened outline: closed contours of straight segments, filled with the non-zero rule.
struct Outline {
    std::vector<std::vector<Pt>> contours;

    struct Box {
        double x0, y0, x1, y1;
    };
    Box bounds() const;
    Outline mapped(const std::function<Pt(Pt)>& f) const;
    Outline moved(double dx, double dy) const;
    Outline rotated(double degreesClockwise, Pt about) const;
    void addTo(cairo_t* cr) const;
};

// All contours of the parts in one outline.
Outline merged(const std::vector<Outline>& parts);

// Loads one font file by path and turns strings into outlines.
class Font {
public:
    explicit Font(const std::string& path);  // throws std::runtime_error
    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    // Outline of a string set on a baseline at y = 0 with a 100-unit em, no hinting.
    Outline outline(const std::string& text) const;
    // One outline per character, each at its place in the set string.
    std::vector<Outline> glyphs(const std::string& text) const;
    // Pen advance of the set string, same units as `outline`.
    double advance(const std::string& text) const;

private:
    cairo_t* textContext() const;

    void* library_ = nullptr;  // FT_Library
    void* face_ = nullptr;     // FT_Face
    cairo_font_face_t* cairoFace_ = nullptr;
};

using Shape = std::function<void(cairo_t*)>;

class Canvas {
public:
    Canvas(int w, int h, Rgb field);

    int width() const { return w_; }
    int height() const { return h_; }

    // Fills the path that `shape` builds, anti-aliased, in one colour. `clip`, when given, is a
    // per-pixel 0/1 mask that limits the layer.
    void paint(Rgb colour, const Shape& shape, const std::vector<uint8_t>* clip = nullptr,
               cairo_fill_rule_t rule = CAIRO_FILL_RULE_WINDING);
    // Sets one pixel to an exact colour, fully covered.
    void set(int x, int y, Rgb c);
    // Returns one pixel to the bare field.
    void clear(int x, int y);
    void fillRect(int x0, int y0, int x1, int y1, Rgb c);  // inclusive pixel ranges
    void mirrorX();

    // Final 8-bit pixels, rows top first. On a black (transparent) field, faint coverage is
    // dropped back to pure black and anything painted is kept off pure black.
    std::vector<Rgb> pixels() const;

private:
    int w_, h_;
    Rgb field_;
    std::vector<float> r_, g_, b_, cov_;
};

// Shape helpers (cairo user space = pixel edges; pixel (x, y) spans [x, x+1] x [y, y+1]).
void circlePath(cairo_t* cr, double cx, double cy, double radius);
void ringPath(cairo_t* cr, double cx, double cy, double inner, double outer);
void polygonPath(cairo_t* cr, const std::vector<Pt>& pts);
