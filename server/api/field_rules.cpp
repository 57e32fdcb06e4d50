/*
 * Scans once: an optional leading minus, then only digits and at most one point. "-", "." and ""
 * fail because no digit was seen.
 */
#include "field_rules.h"

bool isDecimal(std::string_view text) {
    size_t at = !text.empty() && text.front() == '-' ? 1 : 0;
    bool digit = false, point = false;
    for (; at < text.size(); ++at) {
        if (text[at] >= '0' && text[at] <= '9') {
            digit = true;
        } else if (text[at] == '.' && !point) {
            point = true;
        } else {
            return false;
        }
    }
    return digit;
}
