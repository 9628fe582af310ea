/*
 * Turns strings into polygon outlines through FreeType and cairo, and stacks anti-aliased
 * one-colour layers on float RGB planes. Font::outline yields flattened contours, which the
 * Outline methods transform as copies; addTo puts them back into a cairo path from inside the
 * Shape handed to Canvas::paint. There the path is filled on a scratch surface whose alpha is the
 * blend factor, so a later layer lies over earlier ones. A coverage plane runs alongside the
 * colours, and pixels() needs it to tell bare field from dark paint.
 */
#include "canvas.h"

#include <cairo-ft.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

Outline::Box Outline::bounds() const {
    // lowest() and not min(), which for double is a tiny positive number and would spoil boxes at
    // negative coordinates. Without any point the box stays inverted, x0 above x1.
    Box b{std::numeric_limits<double>::max(), std::numeric_limits<double>::max(),
          std::numeric_limits<double>::lowest(), std::numeric_limits<double>::lowest()};
    for (const auto& c : contours)
        for (const Pt& p : c) {
            b.x0 = std::min(b.x0, p.x);
            b.y0 = std::min(b.y0, p.y);
            b.x1 = std::max(b.x1, p.x);
            b.y1 = std::max(b.y1, p.y);
        }
    return b;
}

Outline Outline::mapped(const std::function<Pt(Pt)>& f) const {
    Outline o = *this;
    for (auto& c : o.contours)
        for (Pt& p : c) p = f(p);
    return o;
}

Outline Outline::moved(double dx, double dy) const {
    return mapped([dx, dy](Pt p) { return Pt{p.x + dx, p.y + dy}; });
}

Outline merged(const std::vector<Outline>& parts) {
    Outline all;
    for (const Outline& o : parts) all.contours.insert(all.contours.end(), o.contours.begin(), o.contours.end());
    return all;
}

// With y growing downward a positive angle turns clockwise on screen: 90 degrees about the origin
// takes (1, 0) to (0, 1), the point below.
Outline Outline::rotated(double degreesClockwise, Pt about) const {
    const double a = degreesClockwise * M_PI / 180.0;
    const double c = std::cos(a), s = std::sin(a);
    return mapped([&](Pt p) {
        const double dx = p.x - about.x, dy = p.y - about.y;
        return Pt{about.x + dx * c - dy * s, about.y + dx * s + dy * c};
    });
}

void Outline::addTo(cairo_t* cr) const {
    for (const auto& c : contours) {
        if (c.empty()) continue;
        cairo_move_to(cr, c[0].x, c[0].y);
        for (size_t i = 1; i < c.size(); ++i) cairo_line_to(cr, c[i].x, c[i].y);
        cairo_close_path(cr);
    }
}

Font::Font(const std::string& path) {
    FT_Library lib = nullptr;
    if (FT_Init_FreeType(&lib) != 0) throw std::runtime_error("cannot start FreeType");
    library_ = lib;
    FT_Face face = nullptr;
    if (FT_New_Face(lib, path.c_str(), 0, &face) != 0) {
        // The destructor does not run for an object whose constructor throws, so the library is
        // released by hand.
        FT_Done_FreeType(lib);
        library_ = nullptr;
        throw std::runtime_error("cannot load font file " + path);
    }
    face_ = face;
    cairoFace_ = cairo_ft_font_face_create_for_ft_face(face, FT_LOAD_NO_HINTING);
}

Font::~Font() {
    // Reverse order of creation: the cairo face draws on the FreeType face, which belongs to the
    // library.
    if (cairoFace_) cairo_font_face_destroy(cairoFace_);
    if (face_) FT_Done_Face(static_cast<FT_Face>(face_));
    if (library_) FT_Done_FreeType(static_cast<FT_Library>(library_));
}

// A scratch context for setting text (the caller destroys it): the face at a 100-unit em, no hinting, so
// outlines and advances do not depend on any pixel grid.
cairo_t* Font::textContext() const {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
    cairo_t* cr = cairo_create(s);
    cairo_surface_destroy(s);  // the context holds its own reference
    cairo_set_font_face(cr, cairoFace_);
    cairo_set_font_size(cr, 100.0);
    cairo_font_options_t* fo = cairo_font_options_create();
    cairo_font_options_set_hint_style(fo, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(fo, CAIRO_HINT_METRICS_OFF);
    cairo_set_font_options(cr, fo);
    cairo_font_options_destroy(fo);
    return cr;
}

Outline Font::outline(const std::string& text) const {
    cairo_t* cr = textContext();
    // Must precede the flattening, which uses it as the largest distance between a curve and its
    // segments, here 0.01 of a 100-unit em.
    cairo_set_tolerance(cr, 0.01);
    cairo_move_to(cr, 0, 0);
    cairo_text_path(cr, text.c_str());
    cairo_path_t* path = cairo_copy_path_flat(cr);
    Outline o;
    // Each element is a header followed by its points, and header.length counts the header too, so
    // d[1] is the first point and the step lands on the next header.
    for (int i = 0; i < path->num_data; i += path->data[i].header.length) {
        const cairo_path_data_t* d = &path->data[i];
        switch (d->header.type) {
        case CAIRO_PATH_MOVE_TO:
            o.contours.emplace_back();
            o.contours.back().push_back({d[1].point.x, d[1].point.y});
            break;
        case CAIRO_PATH_LINE_TO:
            if (o.contours.empty()) o.contours.emplace_back();
            o.contours.back().push_back({d[1].point.x, d[1].point.y});
            break;
        default:
            break;  // flat paths hold no curves; close is implied
        }
    }
    cairo_path_destroy(path);
    // The path ends with a bare move to the pen position after the string: not ink.
    std::erase_if(o.contours, [](const std::vector<Pt>& c) { return c.size() < 3; });
    cairo_destroy(cr);
    // Text that leaves no contour of three points, such as a lone space, ends here, and glyphs()
    // passes the exception on.
    if (o.contours.empty()) throw std::runtime_error("font has no outline for \"" + text + "\"");
    return o;
}

double Font::advance(const std::string& text) const {
    cairo_t* cr = textContext();
    cairo_text_extents_t e;
    cairo_text_extents(cr, text.c_str(), &e);
    cairo_destroy(cr);
    return e.x_advance;
}

// Places each letter at the advance of the text before it: in "GS" the S moves by advance("G").
// Steps by bytes, so the text has to be ASCII.
std::vector<Outline> Font::glyphs(const std::string& text) const {
    std::vector<Outline> out;
    for (size_t i = 0; i < text.size(); ++i) {
        const double x = advance(text.substr(0, i));
        out.push_back(outline(text.substr(i, 1)).mapped([x](Pt p) { return Pt{p.x + x, p.y}; }));
    }
    return out;
}

Canvas::Canvas(int w, int h, Rgb field)
    : w_(w), h_(h), field_(field), r_(w * h, field.r), g_(w * h, field.g), b_(w * h, field.b),
      cov_(w * h, 0.0f) {}

void Canvas::paint(Rgb colour, const Shape& shape, const std::vector<uint8_t>* clip,
                   cairo_fill_rule_t rule) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_A8, w_, h_);
    cairo_t* cr = cairo_create(s);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_BEST);
    cairo_set_tolerance(cr, 0.01);
    cairo_set_fill_rule(cr, rule);
    shape(cr);
    cairo_set_source_rgba(cr, 0, 0, 0, 1);
    cairo_fill(cr);
    cairo_surface_flush(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    // Cairo may pad rows, so surface bytes are addressed by stride and the planes by width.
    const int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < h_; ++y)
        for (int x = 0; x < w_; ++x) {
            const int i = y * w_ + x;
            // The mask is laid out like the planes, and a nonzero entry lets the layer's coverage
            // through unchanged.
            if (clip && !(*clip)[i]) continue;
            const float a = data[y * stride + x] / 255.0f;
            if (a <= 0.0f) continue;
            r_[i] = r_[i] * (1 - a) + colour.r * a;
            g_[i] = g_[i] * (1 - a) + colour.g * a;
            b_[i] = b_[i] * (1 - a) + colour.b * a;
            // The bare share shrinks with each layer: two layers at 0.5 give 1 - 0.5 * 0.5 = 0.75.
            cov_[i] = 1 - (1 - cov_[i]) * (1 - a);
        }
    cairo_destroy(cr);
    cairo_surface_destroy(s);
}

void Canvas::set(int x, int y, Rgb c) {
    if (x < 0 || y < 0 || x >= w_ || y >= h_) return;
    const int i = y * w_ + x;
    r_[i] = c.r;
    g_[i] = c.g;
    b_[i] = c.b;
    cov_[i] = 1.0f;
}

void Canvas::clear(int x, int y) {
    if (x < 0 || y < 0 || x >= w_ || y >= h_) return;
    const int i = y * w_ + x;
    r_[i] = field_.r;
    g_[i] = field_.g;
    b_[i] = field_.b;
    cov_[i] = 0.0f;
}

void Canvas::fillRect(int x0, int y0, int x1, int y1, Rgb c) {
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) set(x, y, c);
}

// Stops at half the width so that no pair is swapped back; at width 83 column 41 stays put.
// Coverage moves too, since pixels() judges each colour by it.
void Canvas::mirrorX() {
    for (int y = 0; y < h_; ++y)
        for (int x = 0; x < w_ / 2; ++x) {
            const int a = y * w_ + x, b = y * w_ + (w_ - 1 - x);
            std::swap(r_[a], r_[b]);
            std::swap(g_[a], g_[b]);
            std::swap(b_[a], b_[b]);
            std::swap(cov_[a], cov_[b]);
        }
}

std::vector<Rgb> Canvas::pixels() const {
    // Below this coverage a pixel on a transparent field reads as a speck, not an edge.
    constexpr float kFaint = 0.08f;
    const bool transparentField = field_ == Rgb{0, 0, 0};
    std::vector<Rgb> out(w_ * h_);
    auto q = [](float v) { return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L)); };
    for (int i = 0; i < w_ * h_; ++i) {
        if (transparentField && cov_[i] < kFaint) {
            out[i] = {0, 0, 0};
            continue;
        }
        // On a transparent field pure black means bare. A {13, 13, 13} line at coverage 0.1 rounds
        // to 1 and is blanked, while black set at full coverage comes out as {1, 1, 1} so that it
        // still counts as painted.
        Rgb c{q(r_[i]), q(g_[i]), q(b_[i])};
        // The faint fringe of a near-black line is no edge anyone sees; leave it bare.
        if (transparentField && cov_[i] < 0.5f && std::max({c.r, c.g, c.b}) < 3) c = {0, 0, 0};
        else if (transparentField && c == Rgb{0, 0, 0}) c = {1, 1, 1};
        out[i] = c;
    }
    return out;
}

// Circles as fine regular polygons with vertices on both axes, so that round marks come out
// mirror-symmetric to the last shade (cairo's arcs are splines that are not quite).
namespace {
void roundPath(cairo_t* cr, double cx, double cy, double radius, bool clockwise) {
    // Has to stay a multiple of 4: k = 0, 180, 360 and 540 then fall on the axes.
    constexpr int kSides = 720;
    // Radius of the polygon chosen so that its area equals the circle's.
    const double r = radius * std::sqrt(2 * M_PI / (kSides * std::sin(2 * M_PI / kSides)));
    for (int k = 0; k < kSides; ++k) {
        const double a = 2 * M_PI * k / kSides * (clockwise ? 1 : -1);
        const double x = cx + r * std::cos(a), y = cy + r * std::sin(a);
        if (k == 0) cairo_move_to(cr, x, y);
        else cairo_line_to(cr, x, y);
    }
    cairo_close_path(cr);
}
}  // namespace

void circlePath(cairo_t* cr, double cx, double cy, double radius) { roundPath(cr, cx, cy, radius, true); }

// The two circles run in opposite directions, so the windings cancel in the hole (1 - 1 = 0) and
// the default winding rule leaves it empty.
void ringPath(cairo_t* cr, double cx, double cy, double inner, double outer) {
    roundPath(cr, cx, cy, outer, true);
    roundPath(cr, cx, cy, inner, false);
}

void polygonPath(cairo_t* cr, const std::vector<Pt>& pts) {
    if (pts.empty()) return;
    cairo_move_to(cr, pts[0].x, pts[0].y);
    for (size_t i = 1; i < pts.size(); ++i) cairo_line_to(cr, pts[i].x, pts[i].y);
    cairo_close_path(cr);
}
