/*
 * Keeps one shared state behind a mutex: publishers merge values into it, and the follower is
 * handed the new state before the lock is released. Readers get a copy, so a snapshot can be
 * turned into JSON without the lock.
 */
#include "state/state_store.h"

using json = nlohmann::json;

namespace {

nlohmann::ordered_json feedJson(const FeedStatus& feed)
{
    // A time point still at its default means that no sample has come, so ageMs is null then
    // instead of the time since the clock's epoch.
    const bool any = feed.lastSample != std::chrono::steady_clock::time_point{};
    const double age = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - feed.lastSample).count();
    return {{"name", feed.name}, {"rate", feed.rate}, {"received", feed.received}, {"malformed", feed.malformed},
            {"lastError", feed.lastError},
            {"ageMs", any ? json(age) : json()}, {"stale", feed.stale}};
}

}  // namespace

nlohmann::ordered_json StateSnapshot::toJson() const
{
    return {{"format", "hsibench-state"},
            {"version", 1},
            {"serial", serial},
            {"source", source},
            {"variables", variables},
            {"worker", {{"restarts", worker.restarts}, {"failed", worker.failed}, {"notice", worker.notice}}},
            {"feed", feed ? feedJson(*feed) : nlohmann::ordered_json()},
            {"held", held}};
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

std::uint64_t StateStore::publishFeed(const json& variables, const FeedStatus& feed)
{
    std::lock_guard lock(mutex_);
    // Held names are skipped, yet a sample made up only of held names still counts as a change and
    // sets the source to "feed".
    for (const auto& [name, value] : variables.items()) {
        if (!state_.held.contains(name))
            state_.variables[name] = value;
    }
    state_.feed = feed;
    if (variables.empty()) {  // the feed's status alone: the picture stays as it is
        if (follower_)
            follower_(state_);
        return state_.serial;
    }
    state_.source = "feed";
    changed();
    return state_.serial;
}

void StateStore::hold(const std::set<std::string>& names)
{
    std::lock_guard lock(mutex_);
    // Does nothing until a feed has published its status. Called before publish(), it keeps a
    // feed's sample from overwriting the control's value between the two calls.
    if (state_.feed)
        state_.held.insert(names.begin(), names.end());
}

void StateStore::release(const std::set<std::string>& names)
{
    std::lock_guard lock(mutex_);
    for (const std::string& name : names)
        state_.held.erase(name);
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
    // The caller must hold mutex_. The follower runs inside that lock, so one that calls the store
    // again would wait on itself.
    ++state_.serial;
    if (follower_)
        follower_(state_);
}
