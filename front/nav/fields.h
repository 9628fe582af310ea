// Splitting the text rows of the navaid and airport files into fields.
#pragma once

#include <charconv>
#include <optional>
#include <string_view>

namespace nav {

// The next whitespace-separated field of `text`, which moves past it; empty at the end.
inline std::string_view nextField(std::string_view& text)
{
    std::size_t start = 0;
    while (start < text.size() && (text[start] == ' ' || text[start] == '\t'))
        ++start;
    std::size_t end = start;
    while (end < text.size() && text[end] != ' ' && text[end] != '\t')
        ++end;
    const std::string_view field = text.substr(start, end - start);
    text.remove_prefix(end);
    return field;
}

// `text` with its leading and trailing whitespace removed.
inline std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

// The whole field as a number; nothing when it is not one.
template <typename Number>
std::optional<Number> numberOf(std::string_view field)
{
    if (!field.empty() && field.front() == '+')
        field.remove_prefix(1);
    Number value{};
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
    if (error != std::errc() || end != field.data() + field.size() || field.empty())
        return std::nullopt;
    return value;
}

}  // namespace nav
