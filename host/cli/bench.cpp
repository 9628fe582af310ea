// gaugehost bench: what a gauge costs its host, as printed figures. Each entry of
// the measurement list runs on the installed gauge in turn.
#include "host/bench/benchmark.h"
#include "host/cli/json_output.h"
#include "host/bench/compose_benchmark.h"
#include "cli/conventions.h"
#include "host/cli/commands.h"
#include "host/cli/numbers.h"

#include <cstdio>

namespace host::cli {

namespace {

constexpr int MaxRounds = 10000;

// Entries run and print in this order, all on the same hosted gauge. Some of them change its
// variables (the frame and PNG entries reset them to the defaults), so a new entry must set
// whatever state it depends on.
std::vector<Measurement> measurements()
{
    return {
        {"transform calls", measureTransformCalls},
        {"containment", measureCallGuard},
        {"chain evaluation", measureChainEvaluation},
        {"frames", measureFrames},
        {"PNG", measurePngEncoding},
    };
}

}  // namespace

// Registers the arguments and returns the subcommand with the function that carries it out. Their
// values sit in shared pointers because the parser fills them in after this function has returned,
// and the returned function reads them later still.
Command addBench(CLI::App& app)
{
    auto* sub = app.add_subcommand("bench", "Time the module's transforms, one evaluation of its chain, whole frames "
                                            "at three panel sizes and PNG encoding");
    auto path = std::make_shared<std::string>();
    sub->add_option("MODULE", *path, "the gauge module (.gau)")->required();
    auto asJson = std::make_shared<bool>(false);
    sub->add_flag("--json", *asJson, "print the figures as one JSON document when all are measured");
    auto rounds = std::make_shared<int>(DefaultRounds);
    // The lower limit matters to the measurements: they take the smallest of the rounds' times,
    // and with no rounds there would be none to take. The text is parsed here so that the error
    // can quote it along with the range.
    sub->add_option_function<std::string>(
           "--rounds",
           [rounds](const std::string& text) {
               const auto count = parseWhole(text, 1, MaxRounds);
               if (!count)
                   throw CLI::ValidationError("--rounds", "'" + text + "' is not a whole number from 1 to " +
                                                             std::to_string(MaxRounds));
               *rounds = static_cast<int>(*count);
           },
           "time each figure N times and keep the quickest (default " + std::to_string(DefaultRounds) +
               "); fewer rounds finish sooner and say less on a busy machine")
        ->type_name("N");
    commandline::setExample(*sub, "gaugehost bench --rounds 5 Quellar_HSI.gau");
    return {sub, [path, asJson, rounds] {
                // Made only when the command runs, since the path isn't known until the arguments
                // are parsed.
                HostedGauge hosted(*path);
                // Text is printed as each measurement ends; JSON once every figure is measured.
                json groups = json::array();
                // One installation serves the whole list, as the measurements expect the gauge to
                // be installed already.
                withRunningGauge(hosted, [&] {
                    for (const Measurement& measurement : measurements()) {
                        const std::vector<Figure> figures = measurement.run(hosted, *rounds);
                        // Each measurement becomes one group with its name and figures; nothing is
                        // printed yet, and the text output below is skipped.
                        if (*asJson) {
                            json entries = json::array();
                            for (const Figure& figure : figures)
                                entries.push_back({{"label", figure.label}, {"value", figure.value},
                                                   {"unit", figure.unit}, {"note", figure.note}});
                            groups.push_back({{"name", measurement.name}, {"figures", entries}});
                            continue;
                        }
                        std::printf("%s:\n", measurement.name.c_str());
                        // A transform that could not be timed has NAN as its value, and its note
                        // says why.
                        for (const Figure& figure : figures)
                            std::printf("  %-48s %10.2f %-8s %s\n", figure.label.c_str(), figure.value,
                                        figure.unit.c_str(), figure.note.c_str());
                        // Pushes each group out at once: a fault in a later measurement can end
                        // the run, and the figures measured so far are then already printed.
                        std::fflush(stdout);
                    }
                });
                // Reached only when every measurement has returned, so an exception from one of
                // them leaves no partial document on standard output.
                if (*asJson) {
                    std::fputs(jsonText(moduleDocument("bench", {{"measurements", groups}})).c_str(), stdout);
                }
                std::fflush(stdout);
                return ExitOk;
            }};
}

}  // namespace host::cli
