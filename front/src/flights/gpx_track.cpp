// GPX 1.1 through pugixml. Elements are matched by their local names, so a file that
// writes the GPX namespace with a prefix reads the same.
#include <pugixml.hpp>

#include <algorithm>
#include <cstring>
#include <string>

#include "support/number_text.h"
#include "flights/track.h"
#include "flights/track_points.h"

namespace {

// Gives the part after the last colon: "gpxtpx:course" becomes "course", and a name without a
// prefix comes back whole. The pointer is into the node's own name, so it lives as long as the
// document.
const char* localName(const pugi::xml_node& node)
{
    const char* name = node.name();
    const char* colon = std::strrchr(name, ':');
    return colon != nullptr ? colon + 1 : name;
}

bool named(const pugi::xml_node& node, const char* name)
{
    // The type test keeps text and comment nodes out.
    return node.type() == pugi::node_element && std::strcmp(localName(node), name) == 0;
}

pugi::xml_node child(const pugi::xml_node& parent, const char* name)
{
    for (pugi::xml_node node : parent.children()) {
        if (named(node, name))
            return node;
    }
    // An empty node tests as false, which is how callers see that the child is absent.
    return {};
}

// A <course> or <heading> anywhere in the point's <extensions>.
pugi::xml_node recordedHeading(const pugi::xml_node& point)
{
    const pugi::xml_node extensions = child(point, "extensions");
    if (!extensions)
        return {};
    // The search goes depth first and stops at the first match, so when a point has both elements
    // the one written first counts.
    return extensions.find_node([](const pugi::xml_node& node) { return named(node, "course") || named(node, "heading"); });
}

// Line numbers of offsets in the text, each asked for at or after the one before
// (points come in the order of the file), so counting takes one pass in all.
class LineCounter {
public:
    // Keeps a reference, so the text must outlive the counter.
    explicit LineCounter(const std::string& text) : text_(text) {}

    std::size_t lineAt(std::ptrdiff_t offset)
    {
        // An offset outside the text is brought to its nearest end, so the iterators below stay in
        // range.
        const std::size_t to = static_cast<std::size_t>(std::clamp<std::ptrdiff_t>(offset, 0, text_.size()));
        if (to < counted_) {
            counted_ = 0;
            line_ = 1;
        }
        line_ += static_cast<std::size_t>(std::count(text_.begin() + counted_, text_.begin() + to, '\n'));
        counted_ = to;
        return line_;
    }

private:
    const std::string& text_;
    std::size_t counted_ = 0, line_ = 1;
};

}  // namespace

RecordedTrack RecordedTrack::parseGpx(const std::string& text, const std::string& source)
{
    pugi::xml_document document;
    const pugi::xml_parse_result parsed = document.load_buffer(text.data(), text.size());
    if (!parsed)
        throw TrackError(source + ": not XML (" + parsed.description() + " at line " +
                         std::to_string(LineCounter(text).lineAt(parsed.offset)) + ")");
    const pugi::xml_node gpx = document.document_element();
    if (!named(gpx, "gpx"))
        throw TrackError(source + ": not a GPX file (its root is <" + gpx.name() + ">, not <gpx>)");
    // Headings in GPX are given as true, where the CSV reader gives them as magnetic.
    TrackPoints points(Reference::True);
    LineCounter lines(text);
    // Runs on across segments and tracks, so the number in an error is the point's place in the
    // whole file. The points of all of them go into one track, with no mark where a segment ends.
    int index = 0;
    for (pugi::xml_node track : gpx.children()) {
        if (!named(track, "trk"))
            continue;
        for (pugi::xml_node segment : track.children()) {
            if (!named(segment, "trkseg"))
                continue;
            for (pugi::xml_node point : segment.children()) {
                if (!named(point, "trkpt"))
                    continue;
                const std::string where = source + ": track point " + std::to_string(++index) + " (line " +
                                          std::to_string(lines.lineAt(point.offset_debug())) + ")";
                const pugi::xml_node time = child(point, "time");
                if (!time)
                    throw TrackError(where + ": no <time>");
                // The time is required because each point is placed by it, and only the UTC form
                // is taken here, not plain seconds as in CSV.
                const std::optional<double> seconds = parseUtcTime(std::string(trimmed(time.text().get())));
                if (!seconds)
                    throw TrackError(where + ": <time> \"" + time.text().get() +
                                     "\" is not a date and time like 2024-05-01T12:00:00Z");
                const pugi::xml_node elevation = child(point, "ele");
                if (!elevation)
                    throw TrackError(where + ": no <ele> (the elevation in metres)");
                const auto latitude = numberText(point.attribute("lat").value());
                const auto longitude = numberText(point.attribute("lon").value());
                const auto metres = numberText(elevation.text().get());
                if (!latitude || !longitude)
                    throw TrackError(where + ": \"lat\" and \"lon\" must be numbers of degrees");
                if (!metres)
                    throw TrackError(where + ": <ele> must be a number of metres");
                // Stays empty when the point records no heading. One that is there but is not a
                // number is an error and is not treated as absent.
                std::optional<double> heading;
                if (const pugi::xml_node recorded = recordedHeading(point)) {
                    heading = numberText(recorded.text().get());
                    if (!heading)
                        throw TrackError(where + ": <" + localName(recorded) + "> must be a number of degrees");
                }
                // A foot is 0.3048 metres, so an elevation of 304.8 is passed on as 1000 feet.
                points.add(*seconds, *latitude, *longitude, *metres / 0.3048, heading, where);
            }
        }
    }
    return points.finish(source, "no track points (<trk>, <trkseg>, <trkpt>)");
}
