/*
 * Keeps the names of places in the guard record and decides which record the process writes to.
 * Names lie end to end in one text block, with an offset for each number, and a map beside it
 * finds names already given. attachToSupervisor copies the table with its numbers unchanged and
 * then moves the record pointer; a RunningModuleCode made earlier would still write to the old
 * record.
 */
#include "host/guard/record.h"

#include <cstring>
#include <iterator>
#include <map>

namespace host {

namespace {
GuardRecord ownRecord;  // until a supervisor's record is attached
bool supervised = false;

// Must stay in the order of FixedPlace; the assertion below checks only the count.
const char* const FixedPlaceNames[] = {
    "the host's own code",
    "the system's loader (loading the module)",
    "the module's entry routine (loading)",
    "the system's loader (unloading the module)",
    "the module's entry routine (unloading)",
    "module code the host could not name",
    "a thread that the module started",
};
static_assert(std::size(FixedPlaceNames) == FirstNamedPlace);

// A local static is built on first use, whatever the order of static initialisation.
std::map<std::string, CodePlace>& placesByName()
{
    static std::map<std::string, CodePlace> places;
    return places;
}

CodePlace addPlace(GuardRecord& r, const std::string& name)
{
    const std::uint32_t count = r.placeCount;
    // The 1 is for the terminator. With 1,048,570 bytes used, a name of 5 characters still fits
    // and one of 6 becomes UnnamedPlace.
    if (count >= GuardRecord::MaxPlaces || r.textUsed + name.size() + 1 > GuardRecord::TextBytes)
        return UnnamedPlace;
    std::memcpy(r.texts + r.textUsed, name.c_str(), name.size() + 1);
    r.placeText[count] = r.textUsed;
    r.textUsed += static_cast<std::uint32_t>(name.size() + 1);
    r.placeCount = count + 1;  // the text is complete before the place is counted
    return count;
}

}  // namespace

void nameFixedPlaces()
{
    GuardRecord& r = *guard_detail::record;
    if (r.placeCount != 0)
        return;
    r.signature = GuardRecord::Signature;
    // The table is empty here, so these get the numbers 0 to 6, matching the enum.
    for (const char* name : FixedPlaceNames)
        placesByName()[name] = addPlace(r, name);
}

GuardRecord* guard_detail::record = &ownRecord;

CodePlace placeNamed(const std::string& name)
{
    nameFixedPlaces();
    auto& places = placesByName();
    const auto found = places.find(name);
    if (found != places.end())
        return found->second;
    const CodePlace place = addPlace(*guard_detail::record, name);
    // A name that found no room is not remembered, so the map cannot outgrow the table.
    if (place != UnnamedPlace)
        places[name] = place;
    return place;
}

std::string placeName(const GuardRecord& r, CodePlace place)
{
    // The record may be written by another process, so both number and offset are checked before
    // they index anything.
    if (place >= r.placeCount || place >= GuardRecord::MaxPlaces || r.placeText[place] >= GuardRecord::TextBytes)
        return FixedPlaceNames[UnnamedPlace];
    return std::string(r.texts + r.placeText[place],
                       strnlen(r.texts + r.placeText[place], GuardRecord::TextBytes - r.placeText[place]));
}

void attachToSupervisor(GuardRecord& shared)
{
    nameFixedPlaces();
    const GuardRecord& own = *guard_detail::record;
    // The count stays zero while the texts are copied and is set after them, so that no place is
    // counted before its text.
    shared.placeCount = 0;
    std::memcpy(shared.texts, own.texts, own.textUsed);
    std::memcpy(shared.placeText, own.placeText, own.placeCount * sizeof own.placeText[0]);
    shared.textUsed = own.textUsed;
    shared.running = own.running;
    shared.outcome = GuardRecord::Working;
    shared.placeCount = own.placeCount;
    shared.signature = GuardRecord::Signature;
    guard_detail::record = &shared;
    supervised = true;
}

bool isSupervised()
{
    return supervised;
}

void reportFinished(int exitCode)
{
    GuardRecord& r = *guard_detail::record;
    r.exitCode = static_cast<std::uint32_t>(exitCode);
    r.outcome = GuardRecord::Finished;
}

}  // namespace host
