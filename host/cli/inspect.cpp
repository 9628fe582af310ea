// gaugehost inspect: what a module holds (placeholder until the full listing lands).
#include "host/cli/commands.h"
#include "host/session.h"

#include <cstdio>

namespace host::cli {

Command addInspect(CLI::App& app)
{
    auto* sub = app.add_subcommand("inspect", "List a module's records, mouse areas and exports");
    auto path = std::make_shared<std::string>();
    sub->add_option("module", *path, "the gauge module (.gau)")->required();
    return {sub, [path] {
                GaugeSession session(*path);
                std::printf("gauge \"%s\": %zu elements\n", session.records.gaugeName.c_str(),
                            session.records.chain.size());
                return ExitOk;
            }};
}

}  // namespace host::cli
