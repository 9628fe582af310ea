/*
 * Puts one set of command-line habits on a CLI11 program and its direct commands, and words its
 * help, its errors and its JSON description. applyConventions prepares the CLI::App objects once
 * their options, commands and examples are in place, since it walks what exists at that moment.
 * unknownOptionText then scans the raw arguments ahead of the parse, while parseErrorText needs
 * the state a failed parse leaves behind: the selected command, the option counts and the leftover
 * arguments. helpText and definition read the same objects, so footers and the program name appear
 * there as applyConventions left them.
 */
#include "conventions.h"

#include <cctype>
#include <charconv>
#include <memory>
#include <stdexcept>

namespace commandline {

namespace {

// Help, the scan for unknown options and the JSON share this test, so they agree on which options
// are followed by a value.
bool takesValue(const CLI::Option& option)
{
    return option.get_expected_max() != 0;  // a flag expects none
}

// CLI11's help with our placeholders: an argument by its UPPERCASE name alone (in
// brackets where it may be left out), an option with its value's placeholder,
// "COMMAND" for the command.
class HelpFormatter : public CLI::Formatter {
public:
    HelpFormatter()
    {
        // CLI11 uses these words as lookup keys and prints the key itself when no label is set, so
        // the keys must keep its exact spelling.
        label("SUBCOMMAND", "COMMAND");
        label("Positionals", "Arguments");
    }

    // The text after an option's names in the help list: a required option of type FILE gives "
    // FILE (required)". Arguments and flags give nothing, which also drops the defaults and other
    // details CLI11 would print.
    std::string make_option_opts(const CLI::Option* option) const override
    {
        if (option->get_positional() || !takesValue(*option))
            return "";
        return " " + option->get_type_name() + (option->get_required() ? " (required)" : "");
    }

    // The form in the usage line: FILE when required, [FILE] when optional, and [FILE ...] when it
    // is optional and may take more than one value.
    std::string make_option_usage(const CLI::Option* option) const override
    {
        const std::string name = option->get_name() + (option->get_expected_max() > 1 ? " ..." : "");
        return option->get_required() ? name : "[" + name + "]";
    }
};

std::vector<CLI::App*> commandsOf(CLI::App& program)
{
    // The filter that accepts everything matters: with it CLI11 returns the defined subcommands,
    // while the call without a filter returns only those the parse has met.
    return program.get_subcommands([](const CLI::App*) { return true; });
}

std::vector<const CLI::App*> commandsOf(const CLI::App& program)
{
    return program.get_subcommands([](const CLI::App*) { return true; });
}

// The command that the parse selected, or null.
const CLI::App* selectedCommand(const CLI::App& program)
{
    // Without a filter this lists the subcommands found by the parse, so before parsing it is
    // empty and the result is null.
    const auto selected = program.get_subcommands();
    return selected.empty() ? nullptr : selected.front();
}

// Starts with a space so that it can be appended directly to a message; a null command gives the
// program's own help, as in " (see gaugehost help)".
std::string seeHelp(const CLI::App& program, const CLI::App* command)
{
    return " (see " + program.get_name() + " help" + (command ? " " + command->get_name() : "") + ")";
}

std::string inCommand(const CLI::App* command)
{
    return command ? command->get_name() + ": " : "";
}

// How an option is written in a message: its first name as the help lists it
// ("-o" of "-o,--output"), or an argument's name.
std::string optionName(const CLI::Option& option)
{
    // With a single name there is no comma, find returns npos, and substr keeps the whole name.
    return option.get_name(false, true).substr(0, option.get_name(false, true).find(','));
}

// Expects the name with its dashes and without any "=value"; null when the command has no such
// option.
const CLI::Option* optionNamed(const CLI::App& command, const std::string& name)
{
    for (const CLI::Option* option : command.get_options()) {
        if (option->get_positional())
            continue;
        if (name.rfind("--", 0) == 0 && option->check_lname(name.substr(2)))
            return option;
        // Only the first letter after the dash is compared, so "-oFILE" finds the option "-o".
        if (name.size() >= 2 && name[0] == '-' && name[1] != '-' && option->check_sname(name.substr(1, 1)))
            return option;
    }
    return nullptr;
}

// A value rather than an option: "-" (standard output) and negative numbers.
bool looksLikeValue(const std::string& argument)
{
    // The length test must come first, as it keeps argument[1] in range and counts an empty
    // argument as a value. "-5" and "-.5" are values, "-o" and "--" are not. The cast is needed
    // because isdigit is undefined for negative char values.
    return argument.size() < 2 || argument[0] != '-' || std::isdigit(static_cast<unsigned char>(argument[1])) ||
           argument[1] == '.';
}

}  // namespace

void setExample(CLI::App& command, const std::string& example)
{
    // The example goes in front of a footer that is already there, so text set earlier is kept.
    const std::string footer = command.get_footer();
    command.footer("Example:\n  " + example + (footer.empty() ? "" : "\n" + footer));
}

void applyConventions(CLI::App& program, const Conventions& conventions)
{
    program.name(conventions.program);
    auto formatter = std::make_shared<HelpFormatter>();
    std::vector<CLI::App*> apps = commandsOf(program);
    // The program itself joins the list, so it gets the same help flag, repetition rule and exit
    // codes as its commands.
    apps.insert(apps.begin(), &program);
    for (CLI::App* app : apps) {
        app->formatter(formatter);
        app->set_help_flag("-h,--help", "show this help and exit");
        if (app != &program)
            app->group("Commands");
        // Flags, options that take several values and options already given another policy are
        // left as they are; only CLI11's default of throwing is replaced.
        for (CLI::Option* option : app->get_options()) {
            // As in git and ripgrep: of an option given twice, the last counts.
            if (option->get_expected_max() == 1 && option->get_multi_option_policy() == CLI::MultiOptionPolicy::Throw)
                option->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
        }
        const std::string footer = app->get_footer();
        // The words "Exit codes:" mark a footer that has its own list, which then stays untouched.
        // They also keep a second run from adding the shared text again, provided that text
        // contains them.
        if (footer.find("Exit codes:") == std::string::npos)
            app->footer(footer.empty() ? conventions.exitCodes : footer + "\n\n" + conventions.exitCodes);
    }
}

const CLI::App* findCommand(const CLI::App& program, const std::string& name)
{
    // Names are compared exactly, case included, and only among the program's direct subcommands.
    for (const CLI::App* command : commandsOf(program)) {
        if (command->get_name() == name)
            return command;
    }
    return nullptr;
}

std::string unknownCommandText(const CLI::App& program, const std::string& name)
{
    // Builds, for commands a and b, "unknown command 'x' (the commands: a, b; see gaugehost
    // help)"; the separator is a space before the first name and a comma after that.
    std::string text = "unknown command '" + name + "' (the commands:";
    const char* separator = " ";
    for (const CLI::App* command : commandsOf(program)) {
        text += separator + command->get_name();
        separator = ", ";
    }
    return text + "; see " + program.get_name() + " help)";
}

std::string helpText(const CLI::App& program, const std::string& name)
{
    // An empty name stands for the program itself.
    const CLI::App* command = name.empty() ? &program : findCommand(program, name);
    if (command == nullptr)
        throw std::invalid_argument(unknownCommandText(program, name));
    const std::string usage = name.empty() ? program.get_name() : program.get_name() + " " + name;
    // The formatter comes from the command, so the help has the form described here only after
    // applyConventions has installed it.
    return command->get_formatter()->make_help(command, usage, CLI::AppFormatMode::Normal);
}

std::string unknownOptionText(const CLI::App& program, const std::vector<std::string>& arguments)
{
    // Null until a command's name is met; up to then options are looked up in the program,
    // afterwards in that command alone.
    const CLI::App* command = nullptr;
    // Starts at 1 because element 0 is the program's own name. With "draw -o --odd --bad", where
    // -o takes a value, draw becomes the command, "--odd" is skipped as the value of -o, and
    // "--bad" is reported if draw lacks it.
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // What follows "--" is positional by convention, so the search for options ends here.
        if (argument == "--")
            break;
        if (looksLikeValue(argument)) {
            if (command == nullptr) {
                command = findCommand(program, argument);
                if (command == nullptr)
                    break;  // an unknown command, which the caller names
            }
            continue;
        }
        const std::string name = argument.substr(0, argument.find('='));
        const CLI::Option* option = optionNamed(command ? *command : program, name);
        if (option == nullptr)
            return inCommand(command) + "unknown option '" + name + "'" + seeHelp(program, command);
        // Reading argument[1] is in range here, because looksLikeValue has already taken
        // everything shorter than two characters.
        const bool valueAttached =
            argument.find('=') != std::string::npos || (argument[1] != '-' && argument.size() > 2);  // -oFILE
        if (takesValue(*option) && !valueAttached)
            ++i;  // its value, whatever it looks like
    }
    return "";
}

std::string parseErrorText(const CLI::ParseError& error, const CLI::App& program)
{
    const CLI::App* command = selectedCommand(program);
    const std::string see = seeHelp(program, command);
    // CLI11 offers the option's name only inside this text, so several branches below cut it out
    // of the message.
    const std::string what = error.what();
    // The option that CLI11's message starts with ("--heading: ...").
    const std::string named = what.substr(0, what.find(": "));
    if (dynamic_cast<const CLI::ExtrasError*>(&error) != nullptr) {
        // Passing true also collects what nested subcommands left over.
        const std::vector<std::string> left = command ? command->remaining(true) : program.remaining(true);
        if (!left.empty() && !looksLikeValue(left.front()))
            return inCommand(command) + "unknown option '" + left.front() + "'" + see;
        return inCommand(command) + "unexpected argument '" + (left.empty() ? "" : left.front()) + "'" + see;
    }
    if (dynamic_cast<const CLI::RequiredError*>(&error) != nullptr) {
        if (command == nullptr)
            return "no command given" + see;
        // Names the first required option or argument that was not given. If each of them was
        // given, control falls through to the general message at the end.
        for (const CLI::Option* option : command->get_options()) {
            if (option->get_required() && option->count() == 0)
                return inCommand(command) + optionName(*option) +
                       (option->get_positional() ? "" : " " + option->get_type_name()) + " is required" + see;
        }
    }
    // When the message has no ": ", named equals the whole of it and there is no option to name,
    // so this branch is passed over.
    if (dynamic_cast<const CLI::ArgumentMismatch*>(&error) != nullptr && named != what)
        return inCommand(command) + named + " needs a value" + see;
    if (dynamic_cast<const CLI::ValidationError*>(&error) != nullptr)
        return inCommand(command) + what;  // our own checks' words
    if (dynamic_cast<const CLI::ConversionError*>(&error) != nullptr) {
        // "Could not convert: --port = abc"
        const std::size_t colon = what.find(": "), equals = what.find(" = ");
        // For the message above, colon is 17 and equals is 25, so six characters from 19 give
        // "--port" and the rest from 28 gives "abc".
        if (colon != std::string::npos && equals != std::string::npos)
            return inCommand(command) + what.substr(colon + 2, equals - colon - 2) + ": '" + what.substr(equals + 3) +
                   "' is not a value it takes" + see;
    }
    return inCommand(command) + "the arguments cannot be read" + see;
}

// The option keeps a reference to value, so that int must outlive the parse. It is written only
// when a number passes the checks, so a default set beforehand survives when the option is absent
// or refused.
CLI::Option* addWholeNumberOption(CLI::App& command, const std::string& name, int& value, int minimum, int maximum,
                                  const std::string& description, const std::string& placeholder)
{
    return command
        .add_option_function<std::string>(
            name,
            [&value, name, minimum, maximum](const std::string& text) {
                // from_chars does not accept a leading plus, so one is stepped over; a lone "+" is
                // left in place and refused as no number.
                const char* start = text.data() + (text.size() > 1 && text[0] == '+');
                int number = 0;
                const auto [end, error] = std::from_chars(start, text.data() + text.size(), number);
                // The comparison with the end of the text refuses trailing characters, as in
                // "12abc", and the error code covers numbers too large for an int.
                if (text.empty() || error != std::errc() || end != text.data() + text.size() || number < minimum ||
                    number > maximum)
                    throw CLI::ValidationError(name, "'" + text + "' is not a whole number from " +
                                                         std::to_string(minimum) + " to " + std::to_string(maximum));
                value = number;
            },
            description)
        ->type_name(placeholder);
}

CLI::Validator outputExtension(const std::string& extension, const std::string& format)
{
    return CLI::Validator(
        [extension, format](std::string& name) -> std::string {
            // The length test guards the subtraction, which would wrap for a short name, and being
            // strict it also refuses a bare ".svg". Only the name is lowered, so extension must be
            // given in lower case.
            const bool matches = name.size() > extension.size() &&
                                 CLI::detail::to_lower(name.substr(name.size() - extension.size())) == extension;
            // An empty string tells CLI11 that the value is accepted; other text becomes the error
            // message.
            if (name == "-" || matches)
                return "";
            return "'" + name + "' does not end in " + extension + ", and this command writes " + format;
        },
        "", "extension");
}

nlohmann::json definition(const CLI::App& program, const std::string& version,
                          const std::vector<std::string>& related)
{
    // The program and its commands go through this one function, so their entries have the same
    // fields; usage is the text the usage line begins with.
    auto describe = [](const CLI::App& app, const std::string& usage) {
        nlohmann::json options = nlohmann::json::array(), arguments = nlohmann::json::array();
        for (const CLI::Option* option : app.get_options()) {
            if (option->get_positional()) {
                arguments.push_back({{"name", option->get_name()}, {"description", option->get_description()},
                                     {"repeats", option->get_expected_max() > 1}});
                continue;
            }
            nlohmann::json names = nlohmann::json::array();
            for (const std::string& name : option->get_snames())
                names.push_back("-" + name);
            for (const std::string& name : option->get_lnames())
                names.push_back("--" + name);
            // A flag has a null value, which lets a reader of the JSON tell it from an option with
            // a placeholder.
            options.push_back({{"names", names},
                               {"value", takesValue(*option) ? nlohmann::json(option->get_type_name())
                                                             : nlohmann::json(nullptr)},
                               {"description", option->get_description()}});
        }
        // The usage line comes from a fresh HelpFormatter, so its form does not depend on the
        // formatter the app carries.
        return nlohmann::json{{"name", app.get_name()},
                              {"description", app.get_description()},
                              {"usage", HelpFormatter().make_usage(&app, usage)},
                              {"options", options},
                              {"arguments", arguments},
                              {"footer", app.get_footer()}};
    };
    // The program's own description is the top-level object; the version, the related programs and
    // the commands are added to it.
    nlohmann::json document = describe(program, program.get_name());
    document["version"] = version;
    document["related"] = related;
    document["commands"] = nlohmann::json::array();
    for (const CLI::App* command : commandsOf(program))
        document["commands"].push_back(describe(*command, program.get_name() + " " + command->get_name()));
    return document;
}

}  // namespace commandline
