/*
 * Scales the font's outlines to a capital height fixed in the constructor; set() and inkWidth()
 * build on glyphs(), and trackingFor() solves for the spacing from the untracked ink width.
 */
#include "lettering.h"

#include <stdexcept>

Lettering::Lettering(const Font& font, double capHeight, double widthFactor)
    : font_(font), capHeight_(capHeight), widthFactor_(widthFactor) {
    const Outline::Box h = font.outline("H").bounds();
    // An "H" 70 units high and a capHeight of 14 give 0.2 px per unit.
    scale_ = capHeight / (h.y1 - h.y0);
}

std::vector<Outline> Lettering::glyphs(const std::string& text, double tracking) const {
    std::vector<Outline> out = font_.glyphs(text);
    for (size_t i = 0; i < out.size(); ++i) {
        // Added after scaling, so tracking is in px and widthFactor_ does not stretch it; the
        // third letter moves by twice the tracking.
        const double shift = double(i) * tracking;
        out[i] = out[i].mapped([&](Pt p) { return Pt{p.x * scale_ * widthFactor_ + shift, p.y * scale_}; });
    }
    return out;
}

Outline Lettering::set(const std::string& text, double tracking) const { return merged(glyphs(text, tracking)); }

double Lettering::inkWidth(const std::string& text, double tracking) const {
    const Outline::Box b = set(text, tracking).bounds();
    return b.x1 - b.x0;
}

double Lettering::trackingFor(const std::string& text, double width) const {
    if (text.size() < 2) throw std::runtime_error("no letters to space apart in \"" + text + "\"");
    // The first and last letters bound the ink, so each unit of tracking adds (n - 1) units of width.
    return (width - inkWidth(text)) / double(text.size() - 1);
}
