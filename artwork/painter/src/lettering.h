// Setting text in one kind of lettering: the font at one size and one width factor, so that every
// glyph of the kind keeps the font's own shape and stem weight. A fixed width is met by the
// spacing between letters (tracking), never by reshaping a glyph.
#pragma once

#include "canvas.h"

#include <string>
#include <vector>

class Lettering {
public:
    // Glyphs scaled so that a flat capital ("H") stands `capHeight` px tall, and their widths
    // multiplied by `widthFactor` (1: the font's own proportions).
    Lettering(const Font& font, double capHeight, double widthFactor = 1.0);

    // One outline per character, set from pen x = 0 on a baseline at y = 0 (y grows downward),
    // with `tracking` px added between neighbouring letters.
    std::vector<Outline> glyphs(const std::string& text, double tracking = 0) const;
    Outline set(const std::string& text, double tracking = 0) const;

    // Ink width in px of the set text.
    double inkWidth(const std::string& text, double tracking = 0) const;
    // Tracking that makes the text's ink exactly `width` px wide (text of two or more letters).
    double trackingFor(const std::string& text, double width) const;

    double capHeight() const { return capHeight_; }

private:
    const Font& font_;
    double capHeight_, scale_, widthFactor_;
};
