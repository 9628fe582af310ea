// Reading records as the little-endian 32-bit words they are made of.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

namespace record_words {

inline std::vector<std::uint32_t> words(const void* record, std::size_t count)
{
    std::vector<std::uint32_t> out(count);
    std::memcpy(out.data(), record, count * 4);
    return out;
}

inline std::uint32_t address(const void* pointer)
{
    return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(pointer));
}

template <class T = void>
T* pointer(std::uint32_t address)
{
    return reinterpret_cast<T*>(static_cast<std::uintptr_t>(address));
}

}  // namespace record_words
