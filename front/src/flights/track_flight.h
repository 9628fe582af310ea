// A recorded track flown with a navaid tuned and a course selected: the instrument's
// state at any time of the track, from the navigation model at the position there.
// Between two points the position moves linearly and the heading the short way round.
// Where the track records no heading, the heading at a point is the direction of the
// track through it (from the point before to the point after), made magnetic with
// the variation given or the tuned station's.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "model.h"
#include "flights/track.h"

// The instrument's variables, by the session's names, for what the model shows.
std::map<std::string, double> instrumentValues(const nav::Indication& shown);

class TrackFlight {
public:
    TrackFlight(const RecordedTrack& track, nav::Receiver receiver, double course, std::optional<double> variation);

    double duration() const { return points_.back().time; }
    const nav::Receiver& receiver() const { return receiver_; }

    nav::Aircraft aircraftAt(double time) const;
    // The instrument's variables at a time, by the session's names.
    std::map<std::string, double> valuesAt(double time) const;

private:
    struct Point {
        double time;
        nav::Position position;
        double heading;  // magnetic
    };

    nav::Receiver receiver_;
    double course_;
    std::vector<Point> points_;
};
