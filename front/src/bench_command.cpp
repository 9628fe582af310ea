// hsibench bench: the front end's speed figures.
#include <memory>

#include "bench.h"
#include "command.h"
#include "conventions.h"
#include "host_options.h"
#include "installed_paths.h"

namespace {

constexpr int DefaultRounds = 1;

// CLI11 writes parsed values into these variables only after this function has returned, so they
// live in shared pointers. The returned function holds its own copies of the pointers, which keeps
// the variables alive until the command runs, and it reads them only then.
Command addBench(CLI::App& program)
{
    auto* sub = program.add_subcommand("bench", "Print the front end's speed figures: session frames, fly encoding");
    auto host = std::make_shared<HostOptions>();
    auto rounds = std::make_shared<int>(DefaultRounds);
    auto asJson = std::make_shared<bool>(false);
    host->add(*sub);
    commandline::addWholeNumberOption(*sub, "--rounds", *rounds, 1, 100,
                              "measure each figure N times and keep the best (default " +
                                  std::to_string(DefaultRounds) + "; each round of all of them takes about 35 s)");
    sub->add_flag("--json", *asJson, "print the figures as one JSON document when all are measured");
    commandline::setExample(*sub, "hsibench bench --rounds 3 Quellar_HSI.gau");
    return {sub, [host, rounds, asJson] {
                printBenchmarks(host->launch(), defaultScenarios(), *rounds, *asJson);
                return ExitOk;
            }};
}

// Its constructor runs during static initialization, which is how addBench gets into the list that
// addCommands reads.
const CommandRegistration registration("bench", addBench);

}  // namespace
