// The block of memory that names the module code now running. A process that runs
// module code keeps it where its supervisor can read it (host/run/supervisor.h), so
// that however the process ends (a fault, a stack overflow, a destroyed stack
// pointer, a kill) the code can be named. Entering a place is one store, leaving
// it a store and an increment, so that a transform can be called at every frame.
#pragma once

#include <cstdint>
#include <string>

namespace host {

// A place where the host runs module code, by number; 0 is none (the host's own code).
using CodePlace = std::uint32_t;

inline constexpr CodePlace NoModuleCode = 0;
// The places that every process has; the others are numbered as they are named.
enum FixedPlace : CodePlace {
    LoaderLoading = 1,    // the system's loader, while it maps and relocates the module
    EntryLoading,         // the module's entry routine, as the loader runs it
    LoaderUnloading,
    EntryUnloading,
    UnnamedPlace,         // any further place once the record's table is full
    ModuleThread,         // a thread that the module started (the host runs on one thread)
    FirstNamedPlace,
};

// What the texts of the places are written into before their code first runs.
struct GuardRecord {
    static constexpr std::uint32_t Signature = 0x52434847;  // "GHCR"
    static constexpr std::uint32_t MaxPlaces = 16384;
    static constexpr std::uint32_t TextBytes = 1u << 20;

    // Misbehaved: it left something changed that --strict makes an error.
    enum Outcome : std::uint32_t { Working, Finished, Faulted, HostFaulted, Misbehaved };

    std::uint32_t signature;
    volatile CodePlace running;        // the module code now running, NoModuleCode for none
    volatile std::uint32_t returns;    // calls into module code that have returned
    volatile std::uint32_t outcome;
    std::uint32_t exitCode;            // Finished: the process's exit code
    std::uint32_t exceptionCode;       // Faulted, HostFaulted: the exception; 0 for a fault the host found
    std::uint32_t exceptionAddress;
    char detail[256];                  // a fault the host found itself: what the code did (Misbehaved: the line)
    volatile std::uint32_t placeCount;
    std::uint32_t textUsed;
    std::uint32_t placeText[MaxPlaces];  // each place's text, as an offset into `texts`
    char texts[TextBytes];
};

namespace guard_detail {
extern GuardRecord* record;  // never null: this process's own record until attached
}

// Names the places that every process has; before any module code runs.
void nameFixedPlaces();
// The number of the place with this text, named now if it is new.
CodePlace placeNamed(const std::string& name);
// The text of a place ("the x input transform of element 1 (SliderElement)").
std::string placeName(const GuardRecord& record, CodePlace place);

// Makes `shared` (zeroed memory that a supervisor reads) this process's record
// from now on: a fault then only fills in the record and ends the process, and
// the supervisor reports it. Before any module code runs.
void attachToSupervisor(GuardRecord& shared);
bool isSupervised();
// Tells the supervisor that this process's command has finished with `exitCode`.
void reportFinished(int exitCode);

// The module code at `place` is running while the scope lasts.
class RunningModuleCode {
public:
    explicit RunningModuleCode(CodePlace place) : record_(*guard_detail::record), enclosing_(record_.running)
    {
        record_.running = place;
    }
    explicit RunningModuleCode(const std::string& name) : RunningModuleCode(placeNamed(name)) {}
    ~RunningModuleCode()
    {
        record_.running = enclosing_;
        record_.returns = record_.returns + 1;
    }
    RunningModuleCode(const RunningModuleCode&) = delete;
    RunningModuleCode& operator=(const RunningModuleCode&) = delete;

private:
    GuardRecord& record_;
    CodePlace enclosing_;
};

}  // namespace host
