/*
 * Gathers the commands that static constructors register and adds them to the program sorted by
 * name.
 */
#include "command.h"

#include <algorithm>
#include <string>
#include <utility>

namespace {

std::vector<std::pair<std::string, AddCommand>>& registered()
{
    // Created on first use, so registrations work whichever file's statics are initialized first.
    static std::vector<std::pair<std::string, AddCommand>> all;
    return all;
}

}  // namespace

CommandRegistration::CommandRegistration(const char* name, AddCommand add)
{
    registered().emplace_back(name, add);
}

std::vector<Command> addCommands(CLI::App& program)
{
    auto all = registered();
    std::sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<Command> commands;
    for (const auto& entry : all)
        commands.push_back(entry.second(program));
    return commands;
}
