// gaugehost inspect: what a module holds, as text or as JSON.
#include "cli/conventions.h"
#include "host/cli/commands.h"
#include "host/cli/json_output.h"
#include "host/inspect/listing.h"
#include "host/play/hosted_gauge.h"

#include <cstdio>

namespace host::cli {

Command addInspect(CLI::App& app)
{
    auto* sub = app.add_subcommand("inspect", "List a module's records, mouse areas and exports");
    auto path = std::make_shared<std::string>();
    auto asJson = std::make_shared<bool>(false);
    sub->add_option("MODULE", *path, "the gauge module (.gau)")->required();
    sub->add_flag("--json", *asJson, "print the listing as one JSON document");
    commandline::setExample(*sub, "gaugehost inspect Quellar_HSI.gau");
    return {sub, [path, asJson] {
                // The mouse areas reach a host only while the gauge is installed.
                HostedGauge hosted(*path);
                InstalledMouseAreas mouse = withRunningGauge(
                    hosted, [&] { return installedMouseAreas(hosted.module.image(), hosted.services.mouseAreas); });
                const ModuleListing listing = listModule(hosted.module, hosted.records, std::move(mouse));
                // Composed in full before anything is printed: an error leaves no partial listing.
                const std::string text = *asJson ? jsonText(moduleDocument("inspect", listingJson(listing)))
                                                 : listingText(listing);
                std::fputs(text.c_str(), stdout);
                std::fflush(stdout);
                return ExitOk;
            }};
}

}  // namespace host::cli
