#include "host/load/records.h"

#include <set>

namespace host {

using namespace gauge;

namespace {

std::string elementName(int position)
{
    return "element " + std::to_string(position);
}

template <class Binding>
Input bindingInput(const char* name, InputKind kind, Binding& binding)
{
    return {name, kind, &binding.var, binding.transform};
}

std::vector<FailureRecord> readFailures(const ImageView& image, const FailureRecord* list, const std::string& what)
{
    std::vector<FailureRecord> records;
    for (std::size_t i = 0;; ++i) {
        if (i == MaxFailures)
            throw ModuleError(what + " has no end record within " + std::to_string(MaxFailures) + " records");
        const auto* record = image.data<const FailureRecord>(list + i, what + " record " + std::to_string(i));
        if (record->failureId == 0)
            return records;
        records.push_back(*record);
    }
}

}  // namespace

std::vector<Input> inputsOf(ElementHeader* head)
{
    std::vector<Input> inputs;
    auto scaled = [&](const char* name, ScaledBinding& binding) {
        Input input = bindingInput(name, InputKind::Scaled, binding);
        input.scale = binding.scale;
        inputs.push_back(input);
    };
    auto ranged = [&](const char* name, RangedBinding& binding) {
        Input input = bindingInput(name, InputKind::Ranged, binding);
        input.minValue = binding.minValue;
        input.maxValue = binding.maxValue;
        inputs.push_back(input);
    };
    switch (head->kind) {
    case SpriteKind: {
        auto* sprite = reinterpret_cast<SpriteElement*>(head);
        scaled("x", sprite->xInput);
        scaled("y", sprite->yInput);
        scaled("angle", sprite->angleInput);
        break;
    }
    case SliderKind: {
        auto* slider = reinterpret_cast<SliderElement*>(head);
        scaled("x", slider->xInput);
        scaled("y", slider->yInput);
        break;
    }
    case MovingImageKind: {
        auto* strip = reinterpret_cast<MovingImageElement*>(head);
        ranged("x", strip->xInput);
        ranged("y", strip->yInput);
        break;
    }
    case IconKind: {
        auto* icon = reinterpret_cast<IconElement*>(head);
        inputs.push_back({"image", InputKind::Icon, &icon->var, icon->transform});
        break;
    }
    default:
        break;
    }
    return inputs;
}

const char* kindName(std::uint32_t kind)
{
    switch (kind) {
    case StaticImageKind: return "StaticImageElement";
    case SliderKind: return "SliderElement";
    case IconKind: return "IconElement";
    case MovingImageKind: return "MovingImageElement";
    case SpriteKind: return "SpriteElement";
    default: return "unknown";
    }
}

GaugeRecords readRecords(const GaugeModule& module)
{
    const ImageView& image = module.image();
    GaugeRecords records{};
    records.linkage = module.linkage();

    for (std::size_t i = 0;; ++i) {
        if (i == MaxImports)
            throw ModuleError("ImportTable has no end entry within " + std::to_string(MaxImports) + " entries");
        auto* entry = image.data<ImportEntry>(module.importTable() + i, "ImportTable entry " + std::to_string(i),
                                              Access::Writable);
        if (entry->importId == 0)
            break;
        records.imports.push_back(entry);
    }

    auto* const* table = reinterpret_cast<GaugeHeader* const*>(
        reinterpret_cast<const unsigned char*>(records.linkage) + LinkageFixedSize);
    for (std::size_t i = 0;; ++i) {
        if (i == MaxGauges)
            throw ModuleError("Linkage.gaugeTable has no null end within " + std::to_string(MaxGauges) + " entries");
        const std::string what = "Linkage.gaugeTable[" + std::to_string(i) + "]";
        GaugeHeader* const* slot = image.data<GaugeHeader* const>(table + i, what);
        if (*slot == nullptr)
            break;
        records.gaugeTable.push_back(image.data<GaugeHeader>(*slot, what));
    }
    if (records.gaugeTable.empty())
        throw ModuleError("Linkage.gaugeTable names no gauge");
    GaugeHeader* header = records.header = records.gaugeTable.front();
    records.gaugeName = image.text(header->gaugeName, MaxNameLength, "GaugeHeader.gaugeName");
    image.code(header->onQuery, "GaugeHeader.onQuery");
    image.code(header->onInstall, "GaugeHeader.onInstall");
    image.code(header->onInitialize, "GaugeHeader.onInitialize");
    image.code(header->onUpdate, "GaugeHeader.onUpdate");
    image.code(header->onGenerate, "GaugeHeader.onGenerate");
    image.code(header->onDraw, "GaugeHeader.onDraw");
    image.code(header->onKill, "GaugeHeader.onKill");

    std::set<const void*> visited;
    const ElementList* list = image.data<const ElementList>(header->elements, "GaugeHeader.elements");
    std::string listName = "GaugeHeader.elements";
    for (int position = 1; list != nullptr; ++position) {
        if (records.chain.size() == MaxElements)
            throw ModuleError("the element chain is longer than " + std::to_string(MaxElements) + " elements");
        const std::string what = elementName(position);
        if (list->entry == nullptr)
            throw ModuleError(listName + " holds no element");
        auto* head = image.data<ElementHeader>(list->entry, what, Access::Writable);
        if (!visited.insert(head).second)
            throw ModuleError(listName + " leads back to an earlier element: the chain has a cycle");
        const std::size_t size = elementSize(head->kind);
        if (size == 0)
            throw ModuleError(what + " has unknown kind " + std::to_string(head->kind));
        image.checkData(ImageView::address(head), static_cast<std::uint32_t>(size), Access::Writable,
                        what + " (" + kindName(head->kind) + ")");
        if (head->gauge != header)
            throw ModuleError(what + ".gauge does not name the gauge header");

        Element element{position, head, const_cast<ElementList*>(list), inputsOf(head)};
        for (const Input& input : element.inputs) {
            if (input.transform != nullptr)
                image.code(input.transform, what + " " + input.name + " input transform");
        }
        if (head->failures != nullptr) {
            bool known = false;
            for (const FailureList& failures : records.failureLists)
                known = known || failures.address == head->failures;
            if (!known)
                records.failureLists.push_back({head->failures, readFailures(image, head->failures, what + ".failures")});
        }
        records.chain.push_back(element);

        listName = what + ".next";
        list = head->next == nullptr ? nullptr : image.data<const ElementList>(head->next, listName);
    }
    return records;
}

}  // namespace host
