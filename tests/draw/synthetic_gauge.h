// Element records and bitmaps made in memory, for compositor cases the shipped
// module has no element for (a sprite past the picture's edge, a strip beyond its
// range), with values set by hand instead of evaluated.
#pragma once

#include <deque>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "contract/host_variables.h"
#include "contract/records.h"
#include "host/draw/bitmaps.h"
#include "host/draw/canvas.h"
#include "host/play/values.h"

namespace synthetic {

class Gauge {
public:
    // A fixed image of one colour: the first element sets the picture's size.
    void background(std::uint32_t id, int width, int height, host::Rgba colour)
    {
        add<gauge::StaticImageElement>(gauge::StaticImageKind, id, 0, 0);
        bitmap(id, host::Canvas(width, height, colour));
    }

    // A sprite of `image` seen through `window` (true: a window pixel) at (x, y),
    // centred on the pivot, scaled, its x, y and angle inputs set by values().
    void sprite(std::uint32_t id, int x, int y, int pivotX, int pivotY, const host::Canvas& image,
                const std::vector<std::vector<bool>>& window, float scaleX, float scaleY)
    {
        auto& record = add<gauge::SpriteElement>(gauge::SpriteKind, id, x, y);
        record.head.pivotX = pivotX;
        record.head.pivotY = pivotY;
        record.imageScaleX = scaleX;
        record.imageScaleY = scaleY;
        for (gauge::ScaledBinding* input : {&record.xInput, &record.yInput, &record.angleInput}) {
            input->var.varId = 1;  // not empty
            input->scale = 1.0;
        }
        bitmap(id, image);
        bitmap(gauge::companionBitmap(id), windowPicture(window));
    }

    // A strip behind a window of width x windowHeight at (x, y); its y input spans min..max.
    void strip(std::uint32_t id, int x, int y, const host::Canvas& strip, int windowHeight, double min, double max)
    {
        auto& record = add<gauge::MovingImageElement>(gauge::MovingImageKind, id, x, y);
        record.yInput.var.varId = 1;
        record.yInput.minValue = min;
        record.yInput.maxValue = max;
        bitmap(id, strip);
        bitmap(gauge::companionBitmap(id),
               windowPicture(std::vector<std::vector<bool>>(windowHeight, std::vector<bool>(strip.width, true))));
    }

    // A slider: the picture at (x, y) moved by its x and y inputs.
    void slider(std::uint32_t id, int x, int y, const host::Canvas& picture)
    {
        auto& record = add<gauge::SliderElement>(gauge::SliderKind, id, x, y);
        for (gauge::ScaledBinding* input : {&record.xInput, &record.yInput}) {
            input->var.varId = 1;
            input->scale = 1.0;
        }
        bitmap(id, picture);
    }

    const std::vector<host::Element>& chain()
    {
        if (chain_.size() != heads_.size()) {
            chain_.clear();
            for (std::size_t i = 0; i < heads_.size(); ++i)
                chain_.push_back({static_cast<int>(i) + 1, heads_[i], nullptr, host::inputsOf(heads_[i])});
        }
        return chain_;
    }
    const host::BitmapSet& bitmaps() const { return bitmaps_; }

    // Every non-empty input at 0 but those named: {element position, input name} -> value.
    host::ChainValues values(const std::map<std::pair<int, std::string>, double>& given)
    {
        host::ChainValues values;
        values.layOut(chain());
        for (const host::ChainValues::Slot& slot : values.slots()) {
            const host::Input& input = chain_[slot.element].inputs[slot.input];
            const auto found = given.find({static_cast<int>(slot.element) + 1, input.name()});
            const double value = found == given.end() ? 0.0 : found->second;
            values[slot] = {&input, value, value};
        }
        return values;
    }

private:
    template <class Record>
    Record& add(std::uint32_t kind, std::uint32_t id, int x, int y)
    {
        auto& storage = records_.emplace_back(sizeof(Record), 0);
        auto* record = reinterpret_cast<Record*>(storage.data());
        record->head.kind = kind;
        record->head.bitmapId = id;
        record->head.posX = x;
        record->head.posY = y;
        heads_.push_back(&record->head);
        return *record;
    }

    // A bitmap of the picture's colours (at most 256), each pixel its palette index.
    void bitmap(std::uint32_t id, const host::Canvas& picture)
    {
        host::Bitmap bitmap;
        bitmap.id = id;
        bitmap.width = picture.width;
        bitmap.height = picture.height;
        for (const host::Rgba& p : picture.pixels) {
            const host::Rgb rgb{p.r, p.g, p.b};
            std::size_t index = 0;
            while (index < bitmap.palette.size() && bitmap.palette[index] != rgb)
                ++index;
            if (index == bitmap.palette.size())
                bitmap.palette.push_back(rgb);
            if (index > 255)
                throw std::logic_error("a test picture of more than 256 colours");
            bitmap.pixels.push_back(static_cast<std::uint8_t>(index));
        }
        bitmaps_.add(std::move(bitmap));
    }

    static host::Canvas windowPicture(const std::vector<std::vector<bool>>& window)
    {
        host::Canvas picture(static_cast<int>(window.at(0).size()), static_cast<int>(window.size()), host::Rgba{});
        for (int y = 0; y < picture.height; ++y)
            for (int x = 0; x < picture.width; ++x)
                picture.at(x, y) = window[y][x] ? host::Rgba{1, 1, 1, 255} : host::Rgba{0, 0, 0, 255};
        return picture;
    }

    std::deque<std::vector<unsigned char>> records_;  // aligned enough for the records' fields
    std::vector<gauge::ElementHeader*> heads_;
    std::vector<host::Element> chain_;
    host::BitmapSet bitmaps_;
};

}  // namespace synthetic
