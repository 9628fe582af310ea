// The element kinds our host knows, one entry each: what the record walker, the
// listing, the check, the evaluation document and the list of bitmaps to decode
// know of a kind is read from its entry here, never from a switch of their own. How
// a kind is drawn is the compositor's table (host/draw/kind_drawing.cpp), which has
// one entry for each of these. Adding a kind is one entry in each and its drawing.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "contract/records.h"

namespace host {

// An element's inputs, by what each one moves.
enum class InputSlot : std::uint8_t {
    X,      // a shift along x, pixels (or a strip's place in its range)
    Y,      // a shift along y
    Angle,  // a turn, degrees counter-clockwise
    Image,  // the number of the picture shown
};
inline constexpr std::size_t InputSlots = 4;

// "x", "y", "angle" or "image": how listings and messages name an input.
const char* inputName(InputSlot slot);

// How an input's binding is laid out in the record and turned into its value.
enum class InputKind : std::uint8_t {
    Scaled,  // ScaledBinding: the result times `scale`
    Ranged,  // RangedBinding: the result placed within minValue..maxValue
    Plain,   // a ModuleVar and a transform: the result itself
};

// What the companion bitmap, bitmapId + 3, is to an element of the kind.
enum class Companion : std::uint8_t {
    None,
    Mask,         // the image shows where it is (1, 1, 1)
    Window,       // a strip shows through it where it is (1, 1, 1); strip and window are of one width
    SecondImage,  // the picture shown for image number 1, of the first one's size
};

// Where an input's binding lies in its element's record.
struct InputLayout {
    InputSlot slot;
    InputKind kind;
    std::uint32_t offset;  // of its ModuleVar; the transform (and scale or range) follow it
};

// A further field of the record that the listing shows: two numbers or one.
struct RecordField {
    enum class Form : std::uint8_t { FloatPair, IntPair, Unsigned };
    const char* key;        // in the listing's JSON
    const char* label;      // in its text
    const char* separator;  // between a pair's numbers in the text
    Form form;
    std::uint32_t offset;
};

inline constexpr std::size_t MaxInputs = 3;
inline constexpr std::size_t MaxRecordFields = 2;

struct KindEntry {
    std::uint32_t kind;       // in the host's numbering (gauge::ElementKind)
    const char* name;         // "SpriteElement"
    std::uint32_t size;       // of its record
    Companion companion;
    bool pivoted;             // turns about (pivotX, pivotY)
    std::array<InputLayout, MaxInputs> inputSlots;
    std::size_t inputCount;
    std::array<RecordField, MaxRecordFields> fieldSlots{};
    std::size_t fieldCount = 0;
    std::uint32_t hostRecord = 0;  // where the host stores its record's address at install; 0: the kind has none

    std::span<const InputLayout> inputs() const { return {inputSlots.data(), inputCount}; }
    std::span<const RecordField> fields() const { return {fieldSlots.data(), fieldCount}; }
};

// The kind table: every known kind, in the host's numbering.
// clang-format off
inline constexpr KindEntry Kinds[] = {
    {gauge::StaticImageKind, "StaticImageElement", sizeof(gauge::StaticImageElement), Companion::None, false, {}, 0,
     {}, 0, offsetof(gauge::StaticImageElement, hostRecord)},
    {gauge::SliderKind, "SliderElement", sizeof(gauge::SliderElement), Companion::None, false,
     {{{InputSlot::X, InputKind::Scaled, offsetof(gauge::SliderElement, xInput)},
       {InputSlot::Y, InputKind::Scaled, offsetof(gauge::SliderElement, yInput)}}}, 2},
    {gauge::IconKind, "IconElement", sizeof(gauge::IconElement), Companion::SecondImage, false,
     {{{InputSlot::Image, InputKind::Plain, offsetof(gauge::IconElement, var)}}}, 1,
     {{{"imageCount", "images", "", RecordField::Form::Unsigned, offsetof(gauge::IconElement, imageCount)}}}, 1},
    {gauge::MovingImageKind, "MovingImageElement", sizeof(gauge::MovingImageElement), Companion::Window, false,
     {{{InputSlot::X, InputKind::Ranged, offsetof(gauge::MovingImageElement, xInput)},
       {InputSlot::Y, InputKind::Ranged, offsetof(gauge::MovingImageElement, yInput)}}}, 2},
    {gauge::SpriteKind, "SpriteElement", sizeof(gauge::SpriteElement), Companion::Mask, true,
     {{{InputSlot::X, InputKind::Scaled, offsetof(gauge::SpriteElement, xInput)},
       {InputSlot::Y, InputKind::Scaled, offsetof(gauge::SpriteElement, yInput)},
       {InputSlot::Angle, InputKind::Scaled, offsetof(gauge::SpriteElement, angleInput)}}}, 3,
     {{{"imageScale", "image scale", " x ", RecordField::Form::FloatPair, offsetof(gauge::SpriteElement, imageScaleX)},
       {"spriteParams", "params", ", ", RecordField::Form::IntPair, offsetof(gauge::SpriteElement, spriteParamA)}}}, 2},
};
// clang-format on

// The entry of a kind; null for a kind our host does not know.
const KindEntry* findKind(std::uint32_t kind);

// The entry of an element the walker read (its kind is known).
const KindEntry& kindOf(const gauge::ElementHeader& head);

// The kind's name, or "unknown".
const char* kindName(std::uint32_t kind);

}  // namespace host

namespace host {

// The `index`th value of type T at `offset` in an element's record (a RecordField's numbers).
template <class T>
T recordValue(const gauge::ElementHeader& head, std::uint32_t offset, int index = 0)
{
    T value;
    std::memcpy(&value, reinterpret_cast<const unsigned char*>(&head) + offset + index * sizeof(T), sizeof value);
    return value;
}

}  // namespace host
