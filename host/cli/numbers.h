// Numbers as the command line gives them: the whole text must be one number, in
// decimal notation, with an optional sign. An empty text, blanks, units or any
// other character make it no number.
#pragma once

#include <optional>
#include <string>

namespace host::cli {

// A real number: decimal, with an optional exponent; also nan, inf and -inf.
std::optional<double> parseReal(const std::string& text);

// A whole number within [minimum, maximum].
std::optional<long long> parseWhole(const std::string& text, long long minimum, long long maximum);

// A whole number that fits an int.
std::optional<int> parseInt(const std::string& text);

}  // namespace host::cli
