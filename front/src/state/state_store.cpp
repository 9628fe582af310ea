#include "state/state_store.h"

using json = nlohmann::json;

nlohmann::ordered_json StateSnapshot::toJson() const
{
    return {{"format", "hsibench-state"},
            {"version", 1},
            {"serial", serial},
            {"source", source},
            {"variables", variables},
            {"worker", {{"restarts", worker.restarts}, {"failed", worker.failed}, {"notice", worker.notice}}}};
}

std::uint64_t StateStore::publish(const json& variables, const std::string& source)
{
    std::lock_guard lock(mutex_);
    for (const auto& [name, value] : variables.items())
        state_.variables[name] = value;
    state_.source = source;
    changed();
    return state_.serial;
}

void StateStore::setWorker(WorkerStatus worker)
{
    std::lock_guard lock(mutex_);
    state_.worker = std::move(worker);
    changed();
}

StateSnapshot StateStore::snapshot() const
{
    std::lock_guard lock(mutex_);
    return state_;
}

void StateStore::follow(Follower follower)
{
    std::lock_guard lock(mutex_);
    follower_ = std::move(follower);
}

void StateStore::changed()
{
    ++state_.serial;
    if (follower_)
        follower_(state_);
}
