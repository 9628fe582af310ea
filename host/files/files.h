// Reading and replacing whole files through the wide-character API, by the
// names in paths.h.
//
// A replaced file is written under a temporary name beside the target
// (TARGET.partial-PID-N), marked for deletion while it is written, and renamed
// onto the target only when complete: a failure, or a process that ends or is
// killed before the rename, leaves no partial file, and an earlier file under
// the target's name keeps its content.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace host {

// Up to `limit` bytes from the start of the file; a FileError says why it cannot be read.
std::vector<unsigned char> readFileStart(const std::string& path, std::size_t limit);

// The size of the file in bytes; a FileError says why it cannot be read.
std::uint64_t fileSize(const std::string& path);

// Replaces the file `path` with `bytes` (see above); a FileError says why it cannot.
// Writers of one target at the same time each succeed, the last rename winning.
void replaceFile(const std::string& path, const std::vector<unsigned char>& bytes);

// A FileError where `path` cannot be a target of replaceFile because something that
// is no file lies under its name (a device, a pipe, a folder): checked before the
// work that makes the output.
void checkOutputTarget(const std::string& path);

// Runs `report` (a "wrote FILE" line) once every file given to replaceFile so far
// is in place: now, or when commitReplacedFiles has renamed them all, and never if
// one of them cannot be.
void whenReplaced(std::function<void()> report);

// From now on, replaceFile keeps each new file pending under its temporary name
// until commitReplacedFiles: a process that writes its output before its work is
// over (a worker, whose module is unloaded last) renames nothing until then.
void deferFileReplacement();
// Renames every pending file onto its target; a FileError if one cannot be (then
// that one and every later one is dropped).
void commitReplacedFiles();

}  // namespace host
