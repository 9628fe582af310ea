// Binary record formats shared by a gauge module and its host.
//
// A gauge describes its instrument as static records; the host reads them, stores
// variable values and its own pointers into their run-time fields, and calls the
// transforms they name. These definitions are that contract: the module builds its
// records from them and gaugehost reads any module's records through them.
//
// Layout: little-endian, 32-bit integers and pointers, fields aligned to 4 bytes and
// no more (a double may sit at an offset that is not a multiple of 8). Every size and
// offset is pinned below; the records exist for 32-bit processes only.
#pragma once

#include <cstddef>
#include <cstdint>

static_assert(sizeof(void*) == 4, "gauge records are laid out for 32-bit processes");

#pragma pack(push, 4)

namespace gauge {

// ---------------------------------------------------------------- variables

// Binding of one host variable; the host stores the current value in `value`.
struct ModuleVar {
    std::uint32_t varId;      // host variable number; 0 in an empty input
    std::uint32_t reservedA;
    std::uint32_t reservedB;
    double value;             // a double, except variable 43: a 32-bit integer in the first 4 bytes
    double reservedC;
};
static_assert(sizeof(ModuleVar) == 28);
static_assert(offsetof(ModuleVar, value) == 12);
static_assert(offsetof(ModuleVar, reservedC) == 20);

// Turns a bound variable into the number an element needs. Null means "the value itself".
using ValueTransform = double(__stdcall*)(ModuleVar* var);

// ---------------------------------------------------------------- element head and lists

struct ElementHeader;
struct GaugeHeader;

// Element kinds in the host's numbering.
enum ElementKind : std::uint32_t {
    StaticImageKind = 0,
    SliderKind = 3,
    IconKind = 4,
    MovingImageKind = 5,
    SpriteKind = 6,
};

// One element and a null pointer: every list of this kind of gauge holds one element.
struct ElementList {
    ElementHeader* entry;
    ElementHeader* end;       // null
};
static_assert(sizeof(ElementList) == 8);

struct FailureRecord {
    std::uint32_t failureId;  // host failure number; 0 ends the list
    std::uint32_t action;     // host reaction code
    std::uint32_t reservedA;
};
static_assert(sizeof(FailureRecord) == 12);

// The first 60 bytes of every element record.
struct ElementHeader {
    std::uint32_t kind;
    std::uint32_t bitmapId;   // main bitmap; a companion picture, where the kind needs one, is bitmapId + 3
    std::int32_t posX;
    std::int32_t posY;
    std::uint32_t reservedA;
    std::uint32_t reservedB;
    std::int32_t pivotX;      // sprites only
    std::int32_t pivotY;
    const GaugeHeader* gauge;
    std::uint32_t reservedC;
    const ElementList* next;  // list holding the following element; null in the last one
    const FailureRecord* failures;  // ended by an all-zero record; null for none
    std::uint32_t drawFlags;
    std::uint32_t reservedD;
    std::uint32_t reservedE;
};
static_assert(sizeof(ElementHeader) == 60);
static_assert(offsetof(ElementHeader, gauge) == 32);
static_assert(offsetof(ElementHeader, next) == 40);
static_assert(offsetof(ElementHeader, failures) == 44);
static_assert(offsetof(ElementHeader, drawFlags) == 48);

// drawFlags bits used by this kind of gauge.
inline constexpr std::uint32_t DrawTransparentBlack = 0x0001;  // (0, 0, 0) pixels are not drawn
inline constexpr std::uint32_t DrawOption2 = 0x0002;
inline constexpr std::uint32_t DrawOption4000 = 0x4000;

// ---------------------------------------------------------------- input groups

// Input of sprites and sliders: transform result (or value) times scale.
struct ScaledBinding {
    ModuleVar var;
    ValueTransform transform;
    double scale;
};
static_assert(sizeof(ScaledBinding) == 40);
static_assert(offsetof(ScaledBinding, transform) == 28);
static_assert(offsetof(ScaledBinding, scale) == 32);

// Input of moving images: minValue..maxValue spans the strip's travel.
struct RangedBinding {
    ModuleVar var;
    ValueTransform transform;
    double minValue;
    double maxValue;
};
static_assert(sizeof(RangedBinding) == 48);
static_assert(offsetof(RangedBinding, minValue) == 32);
static_assert(offsetof(RangedBinding, maxValue) == 40);

// ---------------------------------------------------------------- element kinds

// Kind 0: a fixed image with its top-left corner at (posX, posY).
struct StaticImageElement {
    ElementHeader head;
    std::uint32_t hostRecord;  // the host's pointer, stored while the gauge installs
    std::uint32_t hostArea[4];
};
static_assert(sizeof(StaticImageElement) == 80);
static_assert(offsetof(StaticImageElement, hostRecord) == 60);

// Kind 6: an image centred on the pivot, shifted, scaled and turned, seen through mask bitmapId + 3.
struct SpriteElement {
    ElementHeader head;
    ScaledBinding xInput;      // shift along the image's x axis, pixels
    ScaledBinding yInput;      // shift along the image's y axis, pixels
    ScaledBinding angleInput;  // counter-clockwise turn, degrees
    float imageScaleX;
    float imageScaleY;
    std::int32_t spriteParamA;
    std::int32_t spriteParamB;
    std::uint32_t hostArea[31];
};
static_assert(sizeof(SpriteElement) == 320);
static_assert(offsetof(SpriteElement, xInput) == 60);
static_assert(offsetof(SpriteElement, xInput.scale) == 92);
static_assert(offsetof(SpriteElement, yInput) == 100);
static_assert(offsetof(SpriteElement, angleInput) == 140);
static_assert(offsetof(SpriteElement, angleInput.transform) == 168);
static_assert(offsetof(SpriteElement, angleInput.scale) == 172);
static_assert(offsetof(SpriteElement, imageScaleX) == 180);
static_assert(offsetof(SpriteElement, imageScaleY) == 184);
static_assert(offsetof(SpriteElement, spriteParamA) == 188);
static_assert(offsetof(SpriteElement, spriteParamB) == 192);
static_assert(offsetof(SpriteElement, hostArea) == 196);

// Kind 5: a tall strip that scrolls behind window bitmapId + 3 placed at (posX, posY).
struct MovingImageElement {
    ElementHeader head;
    RangedBinding xInput;
    std::uint32_t reservedGap;
    RangedBinding yInput;
    std::uint32_t hostArea[22];
};
static_assert(sizeof(MovingImageElement) == 248);
static_assert(offsetof(MovingImageElement, reservedGap) == 108);
static_assert(offsetof(MovingImageElement, yInput) == 112);
static_assert(offsetof(MovingImageElement, yInput.transform) == 140);
static_assert(offsetof(MovingImageElement, yInput.minValue) == 144);
static_assert(offsetof(MovingImageElement, yInput.maxValue) == 152);
static_assert(offsetof(MovingImageElement, hostArea) == 160);

// Kind 3: an image moved from (posX, posY) by its two inputs, in pixels.
struct SliderElement {
    ElementHeader head;
    ScaledBinding xInput;
    std::uint32_t reservedGap;
    ScaledBinding yInput;
    std::uint32_t hostArea[6];
};
static_assert(sizeof(SliderElement) == 168);
static_assert(offsetof(SliderElement, reservedGap) == 100);
static_assert(offsetof(SliderElement, yInput) == 104);
static_assert(offsetof(SliderElement, yInput.transform) == 132);
static_assert(offsetof(SliderElement, yInput.scale) == 136);
static_assert(offsetof(SliderElement, hostArea) == 144);

// Kind 4: one of imageCount pictures chosen by the input; 0 is bitmapId, 1 is bitmapId + 3.
struct IconElement {
    ElementHeader head;
    ModuleVar var;
    ValueTransform transform;
    std::uint32_t reservedParams[5];
    std::uint32_t imageCount;
    std::uint32_t hostArea[5];
};
static_assert(sizeof(IconElement) == 136);
static_assert(offsetof(IconElement, var) == 60);
static_assert(offsetof(IconElement, transform) == 88);
static_assert(offsetof(IconElement, reservedParams) == 92);
static_assert(offsetof(IconElement, imageCount) == 112);
static_assert(offsetof(IconElement, hostArea) == 116);

}  // namespace gauge

#pragma pack(pop)
