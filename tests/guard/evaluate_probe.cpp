// Loads a module as the host does, installs its gauge and evaluates its element
// chain once through the host library, printing the number of inputs evaluated.
// A fault in the module's code ends it through the host's containment.
//
// usage: guard_evaluate_probe MODULE
#include <cstdio>

#include "host/guard/faults.h"
#include "host/play/evaluate.h"

int main(int argc, char** argv)
{
    host::containModuleFaults();
    if (argc != 2) {
        std::fprintf(stderr, "usage: guard_evaluate_probe MODULE\n");
        return 1;
    }
    try {
        host::HostedGauge hosted(argv[1]);
        hosted.install(0);
        std::size_t inputs = 0;
        for (const host::ElementValues& values : host::evaluateChain(hosted))
            inputs += values.inputs.size();
        hosted.kill();
        std::printf("evaluated %u inputs\n", static_cast<unsigned>(inputs));
        return 0;
    } catch (const host::ModuleError& error) {
        std::fprintf(stderr, "gaugehost: %s\n", error.what());
        return 2;
    }
}
