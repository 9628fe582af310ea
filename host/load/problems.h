// How the record walker reports what is wrong with a module. Each problem names
// its place twice: as the record and field that check prints in a finding, and
// as the words with which the host's readers stop.
#pragma once

#include <string>

namespace host {

struct Place {
    std::string record;  // "GaugeHeader", "element 3 (SpriteElement)", "failure list at +0x3120"
    std::string field;   // "elements", "next", "record 2"
    std::string name;    // the readers' name for it: "GaugeHeader.elements", "element 3.next"
};

struct Problem {
    std::string record;
    std::string field;
    std::string message;     // one sentence, without the record and field
    std::string readerText;  // the readers' one line
    // False for what makes a record unusual rather than unreadable (a header
    // version, a list of more than one element): the readers read on.
    bool stopsReading = true;
};

// The readers say the place's name and then the message.
Problem problemAt(const Place& place, const std::string& message);
// A problem that the readers word in their own way.
Problem problemAt(const Place& place, const std::string& message, const std::string& readerText);

class ProblemSink {
public:
    // Where this returns, the walk goes on where it can.
    virtual void report(const Problem& problem) = 0;

protected:
    ~ProblemSink() = default;
};

// The readers' sink: a problem that stops reading ends it with a ModuleError of
// the readers' text; the others pass.
class StopReading final : public ProblemSink {
public:
    void report(const Problem& problem) override;
};

}  // namespace host
