// The value transforms that the instrument's element records name. Each takes the
// input's ModuleVar, whose value the host has just stored, and returns a double.
#pragma once

#include "contract/records.h"

namespace transforms {

using gauge::ModuleVar;

// Heading minus course, brought into 0..360 by at most one turn each way.
double __stdcall CourseRelativeAngle(ModuleVar* var);

// Drum positions: ten times the digit to show, with a fraction while a drum rolls.
double __stdcall BearingUnitsRoll(ModuleVar* var);
double __stdcall BearingTensDigit(ModuleVar* var);
double __stdcall BearingHundredsDigit(ModuleVar* var);
double __stdcall MilesUnitsRoll(ModuleVar* var);
double __stdcall MilesTensRoll(ModuleVar* var);
double __stdcall MilesHundredsRoll(ModuleVar* var);

// Flag image numbers (0 in view, 1 stowed) and the glideslope pointer's offset.
double __stdcall MilesInRange(ModuleVar* var);
double __stdcall NavValid(ModuleVar* var);
double __stdcall PassThrough(ModuleVar* var);
double __stdcall GlideslopeScale(ModuleVar* var);

}  // namespace transforms
