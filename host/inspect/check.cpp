#include "host/inspect/check.h"
#include "contract/host_variables.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <regex>
#include <set>

#include "host/draw/bitmaps.h"
#include "host/pe/exports.h"
#include "host/load/module.h"
#include "host/files/paths.h"
#include "host/play/containment.h"
#include "host/play/mouse.h"
#include "host/load/records.h"
#include "host/pe/relocations.h"
#include "host/pe/resources.h"

namespace host {

using namespace gauge;

namespace {

// A name from the module as one line of plain text: other bytes as \xNN.
std::string printable(const std::string& name)
{
    std::string text;
    for (const unsigned char c : name) {
        if (c >= 0x20 && c < 0x7f && c != '\\') {
            text.push_back(static_cast<char>(c));
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
            text += escaped;
        }
    }
    return text;
}

std::string size(const Bitmap& bitmap)
{
    return std::to_string(bitmap.width) + " x " + std::to_string(bitmap.height);
}

// The file mapped as an image by the Windows loader, before its exports are known.
class Mapping {
public:
    explicit Mapping(const std::string& path)
    {
        checkDllFile(path);
        const UINT oldMode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
        handle_ = static_cast<HMODULE>(loadModuleContained(systemPath(path), false));
        const DWORD error = GetLastError();
        SetErrorMode(oldMode);
        if (handle_ == nullptr)
            throw ModuleError("the system's loader refused '" + path + "': " + windowsErrorText(error));
        try {
            image_ = mapView(handle_);
        } catch (...) {
            FreeLibrary(handle_);
            throw;
        }
    }
    ~Mapping() { FreeLibrary(handle_); }
    Mapping(const Mapping&) = delete;
    Mapping& operator=(const Mapping&) = delete;

    const ImageView& image() const { return image_; }

private:
    HMODULE handle_ = nullptr;
    ImageView image_;
};

class Checker {
public:
    Checker(const ImageView& image, CheckReport& report) : image_(image), report_(report) {}

    void add(const std::string& record, const std::string& field, const std::string& message)
    {
        report_.findings.push_back({record, field, message});
    }

    // Runs one step of reading; a ModuleError becomes a finding on record.field.
    // The readers' messages start with the name they were given, which the finding
    // carries on its own, so that prefix is dropped.
    template <class Step>
    bool attempt(const std::string& record, const std::string& field, Step step)
    {
        try {
            step(record + "." + field);
            return true;
        } catch (const ModuleError& error) {
            const std::string prefix = record + "." + field + " ";
            std::string message = error.what();
            if (message.compare(0, prefix.size(), prefix) == 0)
                message.erase(0, prefix.size());
            add(record, field, message);
            return false;
        }
    }

    void exports(const PeDirectories& pe, bool& usable)
    {
        usable = false;
        if (!pe.hasExports) {
            add("exports", "directory", "the module exports nothing; a gauge exports ImportTable and Linkage");
            return;
        }
        const std::pair<std::uint32_t, const char*> wanted[] = {{1, "ImportTable"}, {2, "Linkage"}};
        int found = 0;
        for (const auto& [ordinal, name] : wanted) {
            const std::string field = "ordinal " + std::to_string(ordinal);
            const ExportEntry* entry = nullptr;
            for (const ExportEntry& candidate : pe.exports)
                entry = candidate.ordinal == ordinal ? &candidate : entry;
            if (entry == nullptr)
                add("exports", field, std::string(name) + " is not exported");
            else if (entry->forwarded)
                add("exports", field, "is forwarded to another module; it must be the " + std::string(name) + " record");
            else if (entry->code)
                add("exports", field, std::string("refers to code where the ") + name + " record belongs");
            else
                ++found;
            if (entry != nullptr && !entry->name.empty() && entry->name != name)
                add("exports", field, "is named '" + printable(entry->name) + "', not " + name);
        }
        for (const ExportEntry& entry : pe.exports) {
            if (entry.ordinal != 1 && entry.ordinal != 2)
                add("exports", "ordinal " + std::to_string(entry.ordinal),
                    "a further export '" + printable(entry.name) + "'; a gauge exports its two records only");
        }
        usable = found == 2;
    }

    void linkage(const GaugeModule& module)
    {
        LinkageHead* linkage = module.linkage();
        known_.insert(ImageView::address(linkage));
        known_.insert(ImageView::address(module.importTable()));
        for (const auto& [field, routine] : {std::pair{"moduleInit", linkage->moduleInit},
                                             std::pair{"moduleDeinit", linkage->moduleDeinit}}) {
            if (routine != nullptr)
                attempt("Linkage", field, [&](const std::string& what) { image_.code(routine, what); });
        }

        auto* const* table = reinterpret_cast<GaugeHeader* const*>(
            reinterpret_cast<const unsigned char*>(linkage) + LinkageFixedSize);
        bool tableRead = false;
        for (std::size_t i = 0;; ++i) {
            const std::string field = "gaugeTable[" + std::to_string(i) + "]";
            if (i == MaxGauges) {
                add("Linkage", "gaugeTable", "has no null end within " + std::to_string(MaxGauges) + " entries");
                break;
            }
            GaugeHeader* header = nullptr;
            bool ended = false;
            if (!attempt("Linkage", field, [&](const std::string& what) {
                    GaugeHeader* const* slot = image_.data<GaugeHeader* const>(table + i, what);
                    ended = *slot == nullptr;
                    if (!ended)
                        header = image_.data<GaugeHeader>(*slot, what);
                }))
                break;
            if (ended) {
                tableRead = true;
                break;
            }
            if (header_ == nullptr)
                header_ = header;
        }
        if (header_ == nullptr && tableRead)
            add("Linkage", "gaugeTable", "names no gauge");

        bool services = false;
        for (std::size_t i = 0;; ++i) {
            const std::string field = "entry " + std::to_string(i);
            if (i == MaxImports) {
                add("ImportTable", "end", "has no end entry within " + std::to_string(MaxImports) + " entries");
                return;
            }
            bool ended = false;
            if (!attempt("ImportTable", field, [&](const std::string& what) {
                    auto* entry = image_.data<ImportEntry>(module.importTable() + i, what, Access::Writable);
                    ended = entry->importId == 0;
                    services = services || entry->importId == HostServicesImportId;
                }))
                return;
            if (ended)
                break;
        }
        if (!services)
            add("ImportTable", "importId", "has no entry for the host's service table (id 15)");
    }

    void header()
    {
        if (header_ == nullptr)
            return;
        const GaugeHeader& header = *header_;
        known_.insert(ImageView::address(header_));
        if (header.headerVersion != HeaderVersion)
            add("GaugeHeader", "headerVersion",
                "is " + std::to_string(header.headerVersion) + ", not " + std::to_string(HeaderVersion));
        attempt("GaugeHeader", "gaugeName", [&](const std::string& what) {
            image_.text(header.gaugeName, MaxNameLength, what);
            known_.insert(ImageView::address(header.gaugeName));
        });
        const std::pair<const char*, const void*> routines[] = {
            {"onQuery", reinterpret_cast<const void*>(header.onQuery)},
            {"onInstall", reinterpret_cast<const void*>(header.onInstall)},
            {"onInitialize", reinterpret_cast<const void*>(header.onInitialize)},
            {"onUpdate", reinterpret_cast<const void*>(header.onUpdate)},
            {"onGenerate", reinterpret_cast<const void*>(header.onGenerate)},
            {"onDraw", reinterpret_cast<const void*>(header.onDraw)},
            {"onKill", reinterpret_cast<const void*>(header.onKill)},
        };
        for (const auto& [field, routine] : routines)
            attempt("GaugeHeader", field,
                    [&](const std::string& what) { image_.checkCode(ImageView::address(routine), what); });
    }

    void chain()
    {
        if (header_ == nullptr)
            return;
        std::set<std::uint32_t> visited;
        std::string listRecord = "GaugeHeader";
        std::string listField = "elements";
        const ElementList* list = nullptr;
        if (!attempt(listRecord, listField, [&](const std::string& what) {
                list = image_.data<const ElementList>(header_->elements, what);
            }))
            return;
        for (int position = 1; list != nullptr; ++position) {
            if (position > static_cast<int>(MaxElements)) {
                add(listRecord, listField, "the chain is longer than " + std::to_string(MaxElements) + " elements");
                return;
            }
            known_.insert(ImageView::address(list));
            if (list->entry == nullptr) {
                add(listRecord, listField, "names a list that holds no element");
                return;
            }
            if (list->end != nullptr)
                add(listRecord, listField, "names a list of more than one element; this kind of gauge has one per list");

            std::string record = "element " + std::to_string(position);
            ElementHeader* head = nullptr;
            if (!attempt(listRecord, listField, [&](const std::string& what) {
                    head = image_.data<ElementHeader>(list->entry, what + " entry", Access::Writable);
                }))
                return;
            if (!visited.insert(ImageView::address(head)).second) {
                add(listRecord, listField, "leads back to an earlier element: the chain has a cycle");
                return;
            }
            known_.insert(ImageView::address(head));
            report_.elements = position;
            if (position == 1)
                root_ = head;

            const std::size_t recordSize = elementSize(head->kind);
            bool whole = false;
            if (recordSize == 0) {
                add(record, "kind", "is " + std::to_string(head->kind) + ", not a known element kind");
            } else {
                record += std::string(" (") + kindName(head->kind) + ")";
                whole = attempt(record, "size", [&](const std::string& what) {
                    image_.checkData(ImageView::address(head), static_cast<std::uint32_t>(recordSize),
                                     Access::Writable, what);
                });
            }
            if (head->gauge != header_)
                add(record, "gauge", "does not name the gauge header");
            if (whole) {
                for (const Input& input : inputsOf(head)) {
                    if (input.transform != nullptr)
                        attempt(record, std::string(input.name) + " input transform", [&](const std::string& what) {
                            image_.code(input.transform, what);
                        });
                }
                elements_.push_back({record, head});
            }
            if (head->failures != nullptr)
                failures(record, head->failures);

            if (head->next == nullptr)
                return;
            listRecord = record;
            listField = "next";
            if (!attempt(listRecord, listField, [&](const std::string& what) {
                    list = image_.data<const ElementList>(head->next, what);
                }))
                return;
        }
    }

    void bitmaps()
    {
        // A malformed directory is one finding, not one for every bitmap looked up in it.
        if (!attempt("resource directory", "entries", [&](const std::string&) { readResources(image_); }))
            return;
        for (const auto& [record, head] : elements_) {
            const Bitmap* image = bitmap(record, "bitmapId", head->bitmapId);
            if (head == root_ && image != nullptr && header_->designWidth != static_cast<std::uint32_t>(image->width))
                add("GaugeHeader", "designWidth",
                    "is " + std::to_string(header_->designWidth) + ", but the first element's picture, bitmap " +
                        std::to_string(image->id) + ", is " + std::to_string(image->width) + " px wide");
            if (head->kind != SpriteKind && head->kind != MovingImageKind && head->kind != IconKind)
                continue;
            const Bitmap* second = bitmap(record, "bitmapId + 3", gauge::companionBitmap(head->bitmapId));
            if (image == nullptr || second == nullptr)
                continue;
            if (head->kind == MovingImageKind) {
                if (image->width != second->width)
                    add(record, "bitmapId + 3",
                        "window " + std::to_string(second->id) + " is " + std::to_string(second->width) +
                            " px wide and strip " + std::to_string(image->id) + " " + std::to_string(image->width) +
                            " px: a strip and its window must be of one width");
                if (image->height < second->height)
                    add(record, "bitmapId + 3",
                        "window " + std::to_string(second->id) + " is taller than its strip " +
                            std::to_string(image->id) + " (" + std::to_string(second->height) + " against " +
                            std::to_string(image->height) + " rows)");
            }
            if (head->kind == SpriteKind || head->kind == MovingImageKind)
                maskColours(*second);
            if (head->kind == IconKind && (image->width != second->width || image->height != second->height))
                add(record, "bitmapId + 3",
                    "the second image " + std::to_string(second->id) + " is " + size(*second) + " and the first " +
                        std::to_string(image->id) + " " + size(*image) + ": an icon's images must be of one size");
        }
        for (const auto& [id, loaded] : bitmaps_) {
            if (loaded)
                report_.bitmaps.push_back(id);
        }
    }

    void mouseAreas()
    {
        std::vector<std::uint32_t> named;
        if (!attempt("relocation table", "entries",
                     [&](const std::string&) { named = dataNamedByCode(image_); }))
            return;
        for (const std::uint32_t address : named) {
            if (known_.count(address) != 0 || !inOneDataSection(address, sizeof(MouseRect)))
                continue;
            // A list opens an area first, and an opening entry carries no cursor (-1).
            const auto* list = reinterpret_cast<const MouseRect*>(static_cast<std::uintptr_t>(address));
            MouseRect first;
            std::memcpy(&first, list, sizeof first);
            if (first.areaKind != OpenArea || first.cursorId != -1)
                continue;
            report_.mouseListFound = true;
            report_.mouseListOffset = address - image_.base();
            const std::string record = "mouse area list at " + image_.offsetText(list);
            try {
                report_.mouseEntries = static_cast<int>(readMouseAreas(image_, list).size());
            } catch (const ModuleError& error) {
                static const std::regex entry("^mouse area list entry ([0-9]+) (.*)$");
                std::cmatch match;
                if (std::regex_match(error.what(), match, entry))
                    add(record, "entry " + match[1].str(), match[2].str());
                else
                    add(record, "end", error.what());
            }
        }
    }

    void counts() { report_.failureLists = static_cast<int>(failureLists_.size()); }

private:
    bool inOneDataSection(std::uint32_t address, std::uint32_t length) const
    {
        try {
            image_.checkData(address, length, Access::ReadOnly, "");
            return true;
        } catch (const ModuleError&) {
            return false;
        }
    }

    void failures(const std::string& element, const FailureRecord* list)
    {
        if (!failureLists_.insert(ImageView::address(list)).second)
            return;
        if (!attempt(element, "failures", [&](const std::string& what) {
                image_.checkData(ImageView::address(list), sizeof(FailureRecord), Access::ReadOnly, what);
            }))
            return;
        known_.insert(ImageView::address(list));
        const std::string record = "failure list at " + image_.offsetText(list);
        for (std::size_t i = 0;; ++i) {
            if (i == MaxFailures) {
                add(record, "end", "has no end record within " + std::to_string(MaxFailures) + " records");
                return;
            }
            const FailureRecord* entry = nullptr;
            if (!attempt(record, "record " + std::to_string(i), [&](const std::string& what) {
                    entry = image_.data<const FailureRecord>(list + i, what);
                }))
                return;
            if (entry->failureId != 0)
                continue;
            if (entry->action != 0 || entry->reservedA != 0)
                add(record, "record " + std::to_string(i), "ends the list but its other words are not zero");
            return;
        }
    }

    const Bitmap* bitmap(const std::string& record, const std::string& field, std::uint32_t id)
    {
        auto found = bitmaps_.find(id);
        if (found == bitmaps_.end()) {
            std::optional<Bitmap> loaded;
            attempt(record, field, [&](const std::string&) { loaded = loadBitmap(*module_, id); });
            found = bitmaps_.emplace(id, std::move(loaded)).first;
        }
        return found->second ? &*found->second : nullptr;
    }

    // A mask or window shows the image where it is (1, 1, 1) and covers it where it
    // is (0, 0, 0); any other colour leaves the compositor guessing.
    void maskColours(const Bitmap& mask)
    {
        if (!masksChecked_.insert(mask.id).second)
            return;
        for (int y = 0; y < mask.height; ++y) {
            for (int x = 0; x < mask.width; ++x) {
                const Rgb& c = mask.rgb(x, y);
                if (c[0] == c[1] && c[1] == c[2] && c[0] <= 1)
                    continue;
                add("bitmap " + std::to_string(mask.id), "pixels",
                    "the mask has the colour (" + std::to_string(c[0]) + ", " + std::to_string(c[1]) + ", " +
                        std::to_string(c[2]) + ") at (" + std::to_string(x) + ", " + std::to_string(y) +
                        "); a mask holds only (0, 0, 0) and (1, 1, 1)");
                return;
            }
        }
    }

public:
    const GaugeModule* module_ = nullptr;

private:
    const ImageView& image_;
    CheckReport& report_;
    GaugeHeader* header_ = nullptr;
    ElementHeader* root_ = nullptr;  // the element of the root list: its picture is the design picture
    std::set<std::uint32_t> known_;  // addresses of records the chain and headers name
    std::set<std::uint32_t> failureLists_;
    std::set<std::uint32_t> masksChecked_;
    std::vector<std::pair<std::string, ElementHeader*>> elements_;  // whole records of known kinds
    std::map<std::uint32_t, std::optional<Bitmap>> bitmaps_;
};

}  // namespace

CheckReport checkModule(const std::string& path)
{
    CheckReport report;
    report.module = path;
    const Mapping mapping(path);
    Checker checker(mapping.image(), report);

    PeDirectories pe{};
    bool exportsUsable = false;
    if (checker.attempt("PE headers", "directories", [&](const std::string&) { pe = readDirectories(mapping.image()); }))
        checker.exports(pe, exportsUsable);
    if (!exportsUsable)
        return report;

    std::optional<GaugeModule> module;
    if (!checker.attempt("exports", "records", [&](const std::string&) { module.emplace(path, LoadMode::MapOnly); }))
        return report;
    checker.module_ = &*module;
    checker.linkage(*module);
    checker.header();
    checker.chain();
    checker.bitmaps();
    checker.mouseAreas();
    checker.counts();
    return report;
}

}  // namespace host
