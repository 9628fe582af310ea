// The command-line conventions that gaugehost and hsibench share, on top of CLI11:
// help in one form (the program's name in the usage line, UPPERCASE placeholders,
// each command's example and exit codes), errors in our own words with an unknown
// option named before anything else, the last of a repeated option counting, and the
// commands' definition as JSON, from which the completions and manual pages are made.
#pragma once

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace commandline {

struct Conventions {
    std::string program;    // "gaugehost"
    std::string exitCodes;  // "Exit codes: 0 success; ..." for every command that says none of its own
};

// Help and repetition as above, for the program and every command in it. Each command
// has its example set with `setExample` before this runs.
void applyConventions(CLI::App& program, const Conventions& conventions);
void setExample(CLI::App& command, const std::string& example);

// The program's help, or one command's; throws std::invalid_argument naming a command
// that does not exist.
std::string helpText(const CLI::App& program, const std::string& command);
// The subcommand of that name, or null; and the line for a name that is none.
const CLI::App* findCommand(const CLI::App& program, const std::string& name);
std::string unknownCommandText(const CLI::App& program, const std::string& name);

// The first option of the command line that the command it follows does not have, as
// the line that names it; empty when there is none. Runs before the parser, whose own
// checks (a missing option, a value) would otherwise come first.
std::string unknownOptionText(const CLI::App& program, const std::vector<std::string>& arguments);
// A parse error in our words, without the program's name.
std::string parseErrorText(const CLI::ParseError& error, const CLI::App& program);

// An option that takes a whole number from `minimum` to `maximum`, refused in our words
// otherwise ("--rounds: '0' is not a whole number from 1 to 10000").
CLI::Option* addWholeNumberOption(CLI::App& command, const std::string& name, int& value, int minimum, int maximum,
                                  const std::string& description, const std::string& placeholder = "N");

// For -o FILE: the file's name ends in `extension` (any case), the one format the
// command writes, or is "-" (standard output).
CLI::Validator outputExtension(const std::string& extension, const std::string& format);

// The commands, their options and arguments, examples and exit codes, with the
// version and the programs that go with this one (the manual page's "see also").
nlohmann::json definition(const CLI::App& program, const std::string& version,
                          const std::vector<std::string>& related);

}  // namespace commandline
