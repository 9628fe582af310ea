/*
 * Checks a gauge module without running its code and collects what is wrong in a report. The
 * loader, the record walker and the mouse area reader all report into one Findings sink, which
 * appends to the report's own list, and Checker adds its own rules there. Its records method must
 * run before endRecords, bitmaps and mouseAreas, since they read the element chain, failure lists
 * and addresses it gathers. A problem becomes a finding and the check goes on, but a module
 * without records gets no further than its exports.
 */
#include "host/inspect/check.h"
#include "contract/export_ordinals.h"
#include "contract/host_variables.h"

#include <map>
#include <optional>
#include <set>

#include "host/draw/bitmaps.h"
#include "host/load/module.h"
#include "host/load/mouse_areas.h"
#include "host/load/records.h"
#include "host/pe/text.h"
#include "host/pe/relocations.h"

namespace host {

using namespace gauge;

namespace {

std::string size(const Bitmap& bitmap)
{
    return std::to_string(bitmap.width) + " x " + std::to_string(bitmap.height);
}

// The walker's problems, every one a finding.
class Findings final : public ProblemSink {
public:
    // Keeps a reference, so the vector must outlive the sink.
    explicit Findings(std::vector<Finding>& findings) : findings_(findings) {}
    void report(const Problem& problem) override { add(problem.record, problem.field, problem.message); }
    void add(const std::string& record, const std::string& field, const std::string& message)
    {
        findings_.push_back({record, field, message});
    }
    std::size_t count() const { return findings_.size(); }

private:
    std::vector<Finding>& findings_;
};

// The rules that are check's own, on what the loader and the record walker read.
class Checker {
public:
    Checker(const GaugeModule& module, CheckReport& report, Findings& findings)
        : module_(module), image_(module.image()), report_(report), findings_(findings)
    {
    }

    // A gauge exports its two records by those names, or by ordinal only, and nothing else.
    void exportNames()
    {
        const Reading<ExportDirectory>& exports = module_.pe().exports();
        // An export table that is absent or unreadable is left to the loader to report.
        if (!exports.ok() || !exports.value.present)
            return;
        for (const ExportEntry& entry : exports.value.entries) {
            const std::string field = "ordinal " + std::to_string(entry.ordinal);
            // The ordinal alone decides which record an export should be; null marks an ordinal
            // that is neither of the two.
            const char* wanted = entry.ordinal == IMPORT_TABLE_ORDINAL ? "ImportTable"
                                 : entry.ordinal == LINKAGE_ORDINAL    ? "Linkage"
                                                                       : nullptr;
            // An export by ordinal only has an empty name and passes if its ordinal is one of the
            // two; with any other ordinal it is a finding, named or not.
            if (wanted == nullptr)
                findings_.add("exports", field,
                              "a further export '" + printable(entry.name) + "'; a gauge exports its two records only");
            else if (!entry.name.empty() && entry.name != wanted)
                findings_.add("exports", field, "is named '" + printable(entry.name) + "', not " + wanted);
        }
    }

    void records()
    {
        // The walker reports its own problems into the same sink; what it could read is kept for
        // the rules that follow.
        records_ = walkRecords(module_, findings_);
        report_.elements = records_.elementsReached;
        report_.failureLists = static_cast<int>(records_.failureLists.size());
    }

    // A failure list ends with an all-zero record.
    void endRecords()
    {
        for (const FailureList& list : records_.failureLists) {
            // A list with no end record is passed over. The pointer difference counts whole
            // records, so three records before the end give "record 3".
            if (list.end != nullptr && (list.end->action != 0 || list.end->reservedA != 0))
                findings_.add("failure list at " + image_.offsetText(list.address),
                              "record " + std::to_string(list.end - list.address),
                              "ends the list but its other words are not zero");
        }
    }

    void bitmaps()
    {
        // A malformed directory is one finding, not one for every bitmap looked up in it.
        const Reading<std::vector<ResourceEntry>>& resources = module_.pe().resources();
        if (!resources.ok()) {
            findings_.add("resource directory", "entries", resources.problem);
            return;
        }
        for (const Element& element : records_.chain) {
            const ElementHeader* head = element.head;
            const std::string record = elementLabel(element);
            const Bitmap* image = bitmap(record, "bitmapId", head->bitmapId);
            // Only the first element's picture is held against the design width, and only if it
            // could be decoded.
            if (element.position == 1 && image != nullptr &&
                records_.header->designWidth != static_cast<std::uint32_t>(image->width))
                findings_.add("GaugeHeader", "designWidth",
                              "is " + std::to_string(records_.header->designWidth) +
                                  ", but the first element's picture, bitmap " + std::to_string(image->id) + ", is " +
                                  std::to_string(image->width) + " px wide");
            const Companion companion = kindOf(*head).companion;
            if (companion == Companion::None)
                continue;
            // No field holds this number; it is derived from the element's own bitmapId, which is
            // why the finding names "bitmapId + 3".
            const Bitmap* second = bitmap(record, "bitmapId + 3", gauge::companionBitmap(head->bitmapId));
            // A picture that failed to load is already a finding, and the rules need the sizes of
            // both.
            if (image != nullptr && second != nullptr)
                companionRules(record, companion, *image, *second);
        }
        // The map is ordered by id and holds each id once, so the report lists the decoded bitmaps
        // in ascending order without repeats.
        for (const auto& [id, loaded] : bitmaps_) {
            if (loaded)
                report_.bitmaps.push_back(id);
        }
    }

    // The mouse area list's address is in no record: InstallGauge passes it to a
    // service. It is found without running code among the data addresses that the
    // code holds as relocated absolute addresses, less those of records already read:
    // a list opens an area first, and an opening entry carries no cursor (-1).
    void mouseAreas()
    {
        const Reading<std::vector<std::uint32_t>>& sites = module_.pe().relocations();
        if (!sites.ok()) {
            findings_.add("relocation table", "entries", sites.problem);
            return;
        }
        const Reading<std::vector<std::uint32_t>> named = dataNamedByCode(image_, sites.value);
        if (!named.ok()) {
            findings_.add("relocation table", "entries", named.problem);
            return;
        }
        // Records already read are left out, so that their contents cannot be mistaken for a mouse
        // list.
        const std::set<std::uint32_t> known(records_.recordAddresses.begin(), records_.recordAddresses.end());
        for (const std::uint32_t address : named.value) {
            // The address is only a candidate, so there must be room for a whole readable
            // MouseRect before the cast below reads through it.
            if (known.count(address) != 0 || image_.dataProblem(address, sizeof(MouseRect), Access::ReadOnly))
                continue;
            const auto* list = static_cast<const MouseRect*>(ImageView::pointer(address));
            if (list->areaKind != OpenArea || list->cursorId != -1)
                continue;
            report_.mouseListFound = true;
            // Kept relative to the image base: address 0x10012340 in an image at 0x10000000 gives
            // 0x12340.
            report_.mouseListOffset = address - image_.base();
            // The sink holds all earlier findings too, so only growth during this read tells that
            // the list is faulty. The entry count is reported only for a list read without a
            // finding.
            const std::size_t before = findings_.count();
            const std::size_t entries = readMouseAreas(image_, list, findings_).size();
            if (findings_.count() == before)
                report_.mouseEntries = static_cast<int>(entries);
        }
    }

private:
    // Decodes each bitmap at most once. A failure is stored as an empty optional, so it is
    // reported once, against the record that asked first, and later calls just get null. The
    // returned pointer stays valid while others are loaded, because a std::map does not move its
    // elements; bitmaps relies on this when it holds two at a time.
    const Bitmap* bitmap(const std::string& record, const std::string& field, std::uint32_t id)
    {
        auto found = bitmaps_.find(id);
        if (found == bitmaps_.end()) {
            std::optional<Bitmap> loaded;
            // The drawing code's decoder says in one line what is wrong with a bitmap.
            try {
                // The decoder throws for a bad bitmap; catching it here turns that into a finding
                // and lets the other elements be checked.
                loaded = loadBitmap(module_, id);
            } catch (const ModuleError& error) {
                findings_.add(record, field, error.what());
            }
            found = bitmaps_.emplace(id, std::move(loaded)).first;
        }
        return found->second ? &*found->second : nullptr;
    }

    // What the kind's companion picture must be to its element's own.
    void companionRules(const std::string& record, Companion companion, const Bitmap& image, const Bitmap& second)
    {
        // The strip must be as wide as its window and at least as tall. A 48 x 200 strip with a 48
        // x 40 window passes; a 48 x 30 strip is too short, and a strip that is both narrower and
        // shorter gives two findings.
        if (companion == Companion::Window) {
            if (image.width != second.width)
                findings_.add(record, "bitmapId + 3",
                              "window " + std::to_string(second.id) + " is " + std::to_string(second.width) +
                                  " px wide and strip " + std::to_string(image.id) + " " +
                                  std::to_string(image.width) + " px: a strip and its window must be of one width");
            if (image.height < second.height)
                findings_.add(record, "bitmapId + 3",
                              "window " + std::to_string(second.id) + " is taller than its strip " +
                                  std::to_string(image.id) + " (" + std::to_string(second.height) + " against " +
                                  std::to_string(image.height) + " rows)");
        }
        // A window is a mask as well, so its colours are held to the same rule.
        if (companion == Companion::Mask || companion == Companion::Window)
            maskColours(second);
        if (companion == Companion::SecondImage && (image.width != second.width || image.height != second.height))
            findings_.add(record, "bitmapId + 3",
                          "the second image " + std::to_string(second.id) + " is " + size(second) + " and the first " +
                              std::to_string(image.id) + " " + size(image) + ": an icon's images must be of one size");
    }

    // A mask or window shows the image where it is (1, 1, 1) and covers it where it
    // is (0, 0, 0); any other colour leaves the compositor guessing.
    void maskColours(const Bitmap& mask)
    {
        // Several elements may share one mask; insert tells whether the id is new, so its pixels
        // are gone through only once.
        if (!masksChecked_.insert(mask.id).second)
            return;
        for (int y = 0; y < mask.height; ++y) {
            for (int x = 0; x < mask.width; ++x) {
                const Rgb& c = mask.rgb(x, y);
                // Equal components of at most 1 leave just the two permitted colours: (1, 0, 0)
                // fails on equality, (2, 2, 2) on the limit.
                if (c[0] == c[1] && c[1] == c[2] && c[0] <= 1)
                    continue;
                findings_.add("bitmap " + std::to_string(mask.id), "pixels",
                              "the mask has the colour (" + std::to_string(c[0]) + ", " + std::to_string(c[1]) + ", " +
                                  std::to_string(c[2]) + ") at (" + std::to_string(x) + ", " + std::to_string(y) +
                                  "); a mask holds only (0, 0, 0) and (1, 1, 1)");
                // The first wrong pixel, row by row from the top of the scan, stands for the whole
                // mask; otherwise a picture in full colour would give a finding for nearly every
                // pixel.
                return;
            }
        }
    }

    const GaugeModule& module_;
    const ImageView& image_;
    CheckReport& report_;
    Findings& findings_;
    // Empty until records has run.
    GaugeRecords records_;
    std::set<std::uint32_t> masksChecked_;
    std::map<std::uint32_t, std::optional<Bitmap>> bitmaps_;
};

}  // namespace

CheckReport checkModule(const std::string& path)
{
    CheckReport report;
    report.module = path;
    // Writes straight into the report, so what the loader finds while the module is constructed is
    // kept as well.
    Findings findings(report.findings);
    // Mapped as data by the host itself; the loader reports what is wrong with the exports.
    const GaugeModule module(path, LoadMode::MapOnly, findings);
    Checker checker(module, report, findings);
    checker.exportNames();
    // The remaining rules all start from the records, so without them the report ends with the
    // loader's findings and those on export names.
    if (!module.hasRecords())
        return report;
    checker.records();
    checker.endRecords();
    checker.bitmaps();
    checker.mouseAreas();
    return report;
}

}  // namespace host
