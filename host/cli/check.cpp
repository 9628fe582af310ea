// gaugehost check: the structural check of a module, as findings.
#include "host/inspect/check.h"
#include "cli/conventions.h"
#include "host/cli/commands.h"
#include "host/cli/json_output.h"
#include "host/pe/text.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <sstream>

namespace host::cli {

namespace {

// Findings give one line each and then their number; the counts of elements, lists and bitmaps
// appear only when there are none.
std::string reportText(const CheckReport& report)
{
    std::ostringstream out;
    for (const Finding& finding : report.findings)
        out << "finding: " << finding.record << ", " << finding.field << ": " << finding.message << "\n";
    if (!report.clean()) {
        out << report.module << ": " << report.findings.size() << " finding(s)\n";
        return out.str();
    }
    out << report.module << ": clean (" << report.elements << " elements, " << report.failureLists
        << " failure lists, " << report.bitmaps.size() << " bitmaps, ";
    // A missing mouse area list is not a finding in itself: the module still counts as clean and
    // the line just says so.
    if (report.mouseListFound) {
        out << "mouse area list at +" << hex(report.mouseListOffset) << " with " << report.mouseEntries << " entries)\n";
    } else {
        out << "no mouse area list among the addresses the code names)\n";
    }
    return out.str();
}

// Carries the same report as reportText, but with the counts present whether or not there are
// findings. The ordered type keeps the keys in the order written here.
nlohmann::ordered_json reportJson(const CheckReport& report)
{
    nlohmann::ordered_json findings = nlohmann::ordered_json::array();
    for (const Finding& finding : report.findings)
        findings.push_back({{"record", finding.record}, {"field", finding.field}, {"message", finding.message}});
    // A mouse area list that was not found becomes null, which a reader can tell apart from a list
    // with 0 entries. Both branches are spelled as ordered_json because the conditional needs one
    // common type.
    return {
        {"module", report.module},
        {"clean", report.clean()},
        {"findings", findings},
        {"elements", report.elements},
        {"failureLists", report.failureLists},
        {"bitmaps", report.bitmaps},
        {"mouseAreaList", report.mouseListFound ? nlohmann::ordered_json{{"offset", report.mouseListOffset},
                                                                         {"entries", report.mouseEntries}}
                                                : nlohmann::ordered_json(nullptr)},
    };
}

}  // namespace

// addCommands registers this command without inWorker, since the check doesn't run the module's
// code. It therefore runs in the program's own process and has neither --time-limit nor --strict.
Command addCheck(CLI::App& app)
{
    auto* sub = app.add_subcommand("check", "Check a module's records, lists and bitmaps without running its code");
    auto path = std::make_shared<std::string>();
    auto asJson = std::make_shared<bool>(false);
    sub->add_option("MODULE", *path, "the gauge module (.gau)")->required();
    sub->add_flag("--json", *asJson, "print the report as one JSON document");
    sub->footer("Exit codes: 0 clean, 1 findings, 2 the file cannot be mapped as a 32-bit Windows DLL.");
    commandline::setExample(*sub, "gaugehost check --json Quellar_HSI.gau");
    return {sub, [path, asJson] {
                // The report is complete before any output starts, so if checkModule throws,
                // standard output stays empty.
                const CheckReport report = checkModule(*path);
                const std::string text = *asJson ? jsonText(jsonDocument("check", reportJson(report))) : reportText(report);
                std::fputs(text.c_str(), stdout);
                std::fflush(stdout);
                // The exit code follows the findings in both formats, so a script can act on it
                // without reading the report.
                return report.clean() ? ExitOk : ExitFindings;
            }};
}

}  // namespace host::cli
