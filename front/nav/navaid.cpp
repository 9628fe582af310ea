/*
 * Derives display values from a station: its frequency as text, which the description reuses, and
 * a localiser's front course in magnetic degrees.
 */
#include "navaid.h"

#include <cmath>
#include <cstdio>

namespace nav {

std::string formatFrequency(int frequency)
{
    char text[16];
    std::snprintf(text, sizeof text, "%d.%02d", frequency / 100, frequency % 100);
    return text;
}

double Station::magneticCourse() const
{
    if (!isLocalizer())
        return 0;
    const double course = std::fmod(primary.courseTrue - variation, 360.0);
    // fmod keeps the sign: a true course of 5 with variation 13 gives -8, returned as 352.
    return course < 0 ? course + 360 : course;
}

std::string Station::describe() const
{
    std::string text = primary.ident + (isLocalizer() ? (glideslope ? " ILS " : " LOC ") : " VOR ");
    if (isLocalizer())
        text += primary.airport + " " + primary.runway + " ";
    text += formatFrequency(primary.frequency);
    if (!primary.name.empty())
        text += " (" + primary.name + ")";
    return text;
}

}  // namespace nav
