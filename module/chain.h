// The instrument's element chain: fifteen elements, each in a list of its own,
// linked through `next` in drawing order from RootList.
#pragma once

#include "contract/records.h"

namespace hsi {

extern gauge::ElementList RootList;  // holds Background, the head of the chain

}  // namespace hsi
