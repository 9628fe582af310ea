// What reading one part of a module gave: its value, or the one-line reason it
// could not be read. The PE layer reads each directory once, when the image is
// mapped; a damaged one is kept as its reason, for whoever asks for it.
#pragma once

#include <string>

#include "host/files/errors.h"

namespace host {

template <class T>
struct Reading {
    T value{};            // with a problem: what was read before it (possibly nothing)
    std::string problem;  // empty where the reading succeeded

    bool ok() const { return problem.empty(); }
    // The value, or the problem as a ModuleError.
    const T& get() const
    {
        if (!ok())
            throw ModuleError(problem);
        return value;
    }
};

// Runs `read(value)`, which throws a ModuleError where the module is damaged, and
// keeps what it read and why it stopped.
template <class T, class Read>
Reading<T> readingOf(Read read)
{
    Reading<T> reading;
    try {
        read(reading.value);
    } catch (const ModuleError& error) {
        reading.problem = error.what();
    }
    return reading;
}

}  // namespace host
