/*
 * Gathers what the module's routines left changed, one entry for each code address, and words the
 * entries as warnings. noteFinding fills the list, moduleFindings turns it into lines, and
 * printModuleWarnings writes those not yet written. Once makeFindingsErrors has been called, the
 * next finding ends the process instead of being stored.
 */
#include "host/guard/findings.h"

#include <cstdio>

#include "host/guard/faults.h"
#include "host/guard/record.h"

namespace host {

namespace {

// What one routine has left changed, over all its calls.
struct Misbehaviour {
    const void* code;
    CodePlace place;  // where it was first met
    std::uint32_t kinds = 0;
    std::vector<std::string> left;  // "the direction flag set", ...
};

std::vector<Misbehaviour> misbehaviours;
// Works as an index into the lines because entries are only appended.
std::size_t printed = 0;
bool findingsAreErrors = false;

std::string findingText(CodePlace place, const std::vector<std::string>& left)
{
    std::string text = placeName(*guard_detail::record, place) + " left ";
    // Gives "a", "a and b" or "a, b and c".
    for (std::size_t i = 0; i < left.size(); ++i)
        text += (i == 0 ? "" : i + 1 == left.size() ? " and " : ", ") + left[i];
    return text;
}

}  // namespace

void guard_detail::noteFinding(CodePlace place, const void* code, FindingKind kind, const std::string& left)
{
    if (findingsAreErrors)
        endForMisbehaviour(findingText(place, {left}) + " (an error under --strict)");
    auto found = misbehaviours.begin();
    while (found != misbehaviours.end() && found->code != code)
        ++found;
    // Inserting at the end keeps the order of first meeting; the returned iterator replaces one
    // that a reallocation would invalidate.
    if (found == misbehaviours.end())
        found = misbehaviours.insert(found, Misbehaviour{code, place, 0, {}});
    // Each kind is one bit: after kinds 1 and 4 the mask is 5, and another 4 adds nothing.
    if ((found->kinds & kind) == 0) {
        found->kinds |= kind;
        found->left.push_back(left);
    }
}

std::vector<std::string> moduleFindings()
{
    std::vector<std::string> lines;
    for (const Misbehaviour& m : misbehaviours)
        lines.push_back(findingText(m.place, m.left) + "; the host put " + (m.left.size() == 1 ? "it" : "them") +
                        " back");
    return lines;
}

void makeFindingsErrors()
{
    findingsAreErrors = true;
}

void printModuleWarnings()
{
    const std::vector<std::string> lines = moduleFindings();
    for (; printed < lines.size(); ++printed)
        std::fprintf(stderr, "gaugehost: warning: %s\n", lines[printed].c_str());
    std::fflush(stderr);
}

}  // namespace host
