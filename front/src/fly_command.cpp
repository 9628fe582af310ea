// hsibench fly: a scenario flown and written as an animated WebP.
#include <nlohmann/json.hpp>

#include <cstdio>
#include <memory>
#include <optional>

#include "command.h"
#include "conventions.h"
#include "flights/fly.h"
#include "host_options.h"
#include "support/number_text.h"

namespace {

// Degrees from `low` to `high`, refused in our words otherwise.
CLI::Validator degreesFrom(int low, int high)
{
    // CLI11 takes the returned text as the error, so an empty one means accepted. Both bounds
    // count as inside: with 0 and 360, the texts "0" and "360" pass and "361" is refused. A text
    // that numberText cannot read gets the same message.
    return CLI::Validator(
        [low, high](std::string& text) -> std::string {
            const std::optional<double> degrees = numberText(text);
            if (degrees && *degrees >= low && *degrees <= high)
                return "";
            return "'" + text + "' is not a number of degrees from " + std::to_string(low) + " to " +
                   std::to_string(high);
        },
        "");
}

// What the options of one fly command parse into. CLI11 writes into these fields during parsing,
// so the object has to outlive addFly; the shared pointer captured by the run function sees to
// that.
struct FlyOptions {
    HostOptions host;
    std::string scenario, output, navaid, navdata;
    std::optional<double> course, variation;
    bool asJson = false, quiet = false, lossless = false;

    // Called when the command runs, since the values are there only after parsing. A wrong
    // combination throws a runtime_error, which main prints and turns into ExitBadInput.
    FlightSettings settings() const
    {
        FlightSettings settings;
        settings.encoding = lossless ? Encoding::Lossless : Encoding::NearLossless;
        // Any one of the three options marks the flight as a recorded track's, and then both the
        // navaid and the course must be there. So --variation alone is refused, as is --course 281
        // without --navaid; with none of the three, tuning keeps its default.
        if (!navaid.empty() || course || variation) {
            if (navaid.empty() || !course)
                throw std::runtime_error("a recorded track is flown with both --navaid and --course");
            // The variation may stay empty here, which leaves the choice to the tuned station's
            // own.
            settings.tuning = TrackTuning{navaid, *course, variation};
        }
        settings.navdata = navdata;
        return settings;
    }
};

Command addFly(CLI::App& program)
{
    auto* sub = program.add_subcommand("fly", "Fly a scenario and write it as an animated WebP");
    auto options = std::make_shared<FlyOptions>();
    sub->add_option("SCENARIO", options->scenario,
                    "the scenario (.json), or a recorded track (.gpx, .csv) with --navaid and --course")
        ->required();
    // This adds the positional MODULE, so it has to come after SCENARIO: positionals are filled in
    // the order they are added, and the example below gives the scenario first.
    options->host.add(*sub);
    sub->add_option("-o,--output", options->output, "the animation to write (.webp; - for standard output)")
        ->type_name("FILE")
        ->check(commandline::outputExtension(".webp", "WebP"))
        ->required();
    sub->add_option("--navaid", options->navaid,
                    "the navaid a recorded track tunes: an ident (OAK), an airport and runway (\"KSFO 28L\") or "
                    "a frequency (116.80)")
        ->type_name("NAME");
    sub->add_option("--course", options->course, "the course a recorded track is flown with, degrees magnetic")
        ->type_name("DEG")
        ->check(degreesFrom(0, 360));
    // Degrees east are positive, so a westerly variation is given as a negative number.
    sub->add_option("--variation", options->variation,
                    "degrees east, making a track's true headings magnetic (default: the navaid's)")
        ->type_name("DEG")
        ->check(degreesFrom(-180, 180));
    sub->add_option("--navdata", options->navdata,
                    "the navaid file (nav.dat layout, gzip or plain; default: FlightGear's)")
        ->type_name("FILE");
    sub->add_flag("--lossless", options->lossless,
                  "every frame exactly as drawn (default: near-lossless, each frame within 41 dB of it)");
    sub->add_flag("--json", options->asJson, "print what was written as one JSON document");
    sub->add_flag("-q,--quiet", options->quiet, "print no report line and no progress bar");
    commandline::setExample(*sub, "hsibench fly approach.json Quellar_HSI.gau -o approach.webp");
    // The options are captured by value as a shared pointer, because this function runs long after
    // addFly has returned.
    return {sub, [options] {
                // launch() and settings() are evaluated as arguments, so a missing module or a
                // half-given tuning throws before any flying starts.
                const FlightWritten written =
                    fly(options->host.launch(), options->scenario, options->output, options->settings(),
                        !options->quiet);
                // The report goes to standard error when the animation takes standard output.
                std::FILE* report = options->output == "-" ? stderr : stdout;
                // --json wins over --quiet: with both, the document is still printed and only the
                // progress bar is left out.
                if (options->asJson) {
                    // An ordered document keeps the keys in the order written here; plain
                    // nlohmann::json would sort them by name.
                    const nlohmann::ordered_json document = {
                        {"format", "hsibench-fly"}, {"version", 1},          {"output", options->output},
                        {"frames", written.frames}, {"width", written.width}, {"height", written.height},
                        {"seconds", written.seconds}, {"bytes", written.bytes}};
                    std::fprintf(report, "%s\n", document.dump(2).c_str());
                } else if (!options->quiet) {
                    std::fprintf(report, "wrote %s (%d frames, %d x %d, %.2f s, %zu bytes)\n", options->output.c_str(),
                                 written.frames, written.width, written.height, written.seconds, written.bytes);
                }
                std::fflush(report);
                return ExitOk;
            }};
}

// A namespace-scope object, so its constructor registers the command without main having to name
// it.
const CommandRegistration registration("fly", addFly);

}  // namespace
