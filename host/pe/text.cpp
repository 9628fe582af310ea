/*
 * Formats module names and numbers through small fixed buffers for use in one-line messages.
 */
#include "host/pe/text.h"

#include <cstdio>

namespace host {

std::string printable(const std::string& name)
{
    std::string text;
    // Unsigned, so that bytes from 0x80 up are not sign-extended when printed: 0xe9 becomes \xe9.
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

std::string hex(std::uint64_t value, int minDigits)
{
    // Sixteen digits, the prefix and the terminator need 19 characters.
    char text[24];
    std::snprintf(text, sizeof text, "0x%0*llx", minDigits, static_cast<unsigned long long>(value));
    return text;
}

}  // namespace host
