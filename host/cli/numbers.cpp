/*
 * Reads a whole command-line text as one number, giving nullopt for anything else. parseReal and
 * parseWhole drop a leading plus, let from_chars read the rest and demand that it used every
 * character; parseInt narrows what parseWhole returns.
 */
#include "host/cli/numbers.h"

#include <charconv>
#include <limits>

namespace host::cli {

namespace {

// The text without a leading '+' (which from_chars does not take), if what follows can start a number.
std::string_view unsigned_(const std::string& text)
{
    std::string_view view(text);
    // "+5" becomes "5", but "+-5" keeps its plus and is refused instead of passing as -5.
    if (view.size() > 1 && view[0] == '+' && view[1] != '-' && view[1] != '+')
        view.remove_prefix(1);
    return view;
}

}  // namespace

std::optional<double> parseReal(const std::string& text)
{
    const std::string_view view = unsigned_(text);
    double value = 0.0;
    const auto [end, error] = std::from_chars(view.data(), view.data() + view.size(), value);
    // "12px" stops at the p, short of the end, and so is refused; a value too large for the type
    // sets error.
    if (view.empty() || error != std::errc() || end != view.data() + view.size())
        return std::nullopt;
    return value;
}

std::optional<long long> parseWhole(const std::string& text, long long minimum, long long maximum)
{
    const std::string_view view = unsigned_(text);
    long long value = 0;
    const auto [end, error] = std::from_chars(view.data(), view.data() + view.size(), value, 10);
    if (view.empty() || error != std::errc() || end != view.data() + view.size() || value < minimum ||
        value > maximum)
        return std::nullopt;
    return value;
}

std::optional<int> parseInt(const std::string& text)
{
    const auto value = parseWhole(text, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    if (!value)
        return std::nullopt;
    return static_cast<int>(*value);
}

}  // namespace host::cli
