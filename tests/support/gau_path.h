// Where the module under test lies: the build puts its path in QUELLAR_GAU.
#pragma once

#include <cstdlib>
#include <string>

namespace testing_support {

inline std::string gauPath()
{
    const char* path = std::getenv("QUELLAR_GAU");
    return path != nullptr ? path : "Quellar_HSI.gau";
}

}  // namespace testing_support
