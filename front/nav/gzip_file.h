// Whole files read through zlib, which reads gzip-compressed and plain files alike.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace nav {

// The file's contents, uncompressed, at most `maxBytes` of them. Throws
// std::runtime_error naming the file.
std::string readMaybeGzip(const std::string& path, std::size_t maxBytes);

// Calls `line` with each line of the file (no line end) and its number, from 1,
// until it returns false.
void forEachLine(const std::string& path, const std::function<bool(std::string_view, int)>& line);

}  // namespace nav
