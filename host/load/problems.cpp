/*
 * Gives each problem its two wordings, the finding's message and the readers' line, which defaults
 * to the place's name and the message; StopReading throws that line as a ModuleError.
 */
#include "host/load/problems.h"

#include "host/files/errors.h"

namespace host {

Problem problemAt(const Place& place, const std::string& message)
{
    return problemAt(place, message, place.name.empty() ? message : place.name + " " + message);
}

Problem problemAt(const Place& place, const std::string& message, const std::string& readerText)
{
    return {place.record, place.field, message, readerText};
}

void StopReading::report(const Problem& problem)
{
    if (problem.stopsReading)
        throw ModuleError(problem.readerText);
}

}  // namespace host
