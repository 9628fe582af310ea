// The instrument's gauge: its header, the heading binding that the course
// transform refreshes, and the course knob's mouse areas.
#pragma once

#include "contract/linkage.h"

namespace hsi {

extern gauge::GaugeHeader GaugeHeader;
extern gauge::ModuleVar HeadingVar;      // host variable 81, bound by InstallGauge
extern gauge::MouseRect MouseAreaList[7];

}  // namespace hsi
