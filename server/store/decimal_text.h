#pragma once

#include <string_view>

// A strict decimal: digits with at most one point and an optional leading minus, nothing else
// (no spaces, no exponent, no hexadecimal, which strtod would all take).
inline bool isDecimalText(std::string_view text) {
    if (text.starts_with('-'))
        text.remove_prefix(1);
    bool digits = false, point = false;
    for (const char c : text) {
        if (c == '.' && !point)
            point = true;
        else if (c >= '0' && c <= '9')
            digits = true;
        else
            return false;
    }
    return digits;
}
