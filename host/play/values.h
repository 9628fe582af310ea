// What one evaluation of a gauge's element chain gives: each element's evaluated
// inputs. Plain data: the compositor draws from it. The entries are laid out once
// for a chain, so that evaluating into the same ChainValues again allocates
// nothing and walks only the inputs that are evaluated.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "host/load/records.h"

namespace host {

struct InputValue {
    const Input* input = nullptr;
    double result = 0.0;  // the transform's result, or the variable's value without a transform
    double value = 0.0;   // result times scale for scaled inputs; the result otherwise
};

// The evaluated inputs of one element, held in place: an element of any kind has
// at most MaxInputs (a sprite's x, y and angle).
class InputValues {
public:
    static constexpr std::size_t Capacity = MaxInputs;

    const InputValue* begin() const { return values_.data(); }
    const InputValue* end() const { return values_.data() + count_; }
    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    const InputValue& operator[](std::size_t i) const { return values_[i]; }
    InputValue& operator[](std::size_t i) { return values_[i]; }

    void resize(std::size_t count)
    {
        if (count > Capacity)
            throw std::length_error("an element with more inputs than any kind has");
        count_ = count;
    }

private:
    std::array<InputValue, Capacity> values_{};
    std::size_t count_ = 0;
};

struct ElementValues {
    const Element* element = nullptr;
    InputValues inputs;  // one per non-empty input, in the element's order

    // The value of the element's input in `slot`, or `fallback` where that input is empty.
    double value(InputSlot slot, double fallback = 0.0) const
    {
        for (const InputValue& input : inputs) {
            if (input.input->slot == slot)
                return input.value;
        }
        return fallback;
    }
};

// One entry per element of a chain, in chain order.
class ChainValues {
public:
    // A non-empty input of the chain: element.inputs[input] of chain[element], whose
    // value is entry element's inputs[value].
    struct Slot {
        std::uint32_t element, input, value;
    };

    // Lays out the entries for `chain` (nothing to do when they already are).
    void layOut(const std::vector<Element>& chain);
    // Every non-empty input of the chain, in chain order.
    const std::vector<Slot>& slots() const { return slots_; }
    InputValue& operator[](const Slot& slot) { return elements_[slot.element].inputs[slot.value]; }

    std::size_t size() const { return elements_.size(); }
    bool empty() const { return elements_.empty(); }
    const ElementValues& operator[](std::size_t i) const { return elements_[i]; }
    const ElementValues& at(std::size_t i) const { return elements_.at(i); }
    const ElementValues& back() const { return elements_.back(); }
    std::vector<ElementValues>::const_iterator begin() const { return elements_.begin(); }
    std::vector<ElementValues>::const_iterator end() const { return elements_.end(); }

private:
    const std::vector<Element>* chain_ = nullptr;
    std::vector<ElementValues> elements_;
    std::vector<Slot> slots_;
};

inline void ChainValues::layOut(const std::vector<Element>& chain)
{
    if (chain_ == &chain && elements_.size() == chain.size())
        return;
    elements_.assign(chain.size(), ElementValues{});
    slots_.clear();
    for (std::uint32_t e = 0; e < chain.size(); ++e) {
        elements_[e].element = &chain[e];
        std::uint32_t count = 0;
        for (std::uint32_t i = 0; i < chain[e].inputs.size(); ++i) {
            if (!chain[e].inputs[i].empty())
                slots_.push_back({e, i, count++});
        }
        elements_[e].inputs.resize(count);
    }
    chain_ = &chain;
}

}  // namespace host
