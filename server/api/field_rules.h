#pragma once

#include <string_view>

// A number as people write one on a form: digits with at most one point and an optional
// leading minus, nothing else ("12", "-3.5", ".5", "4."). No exponent, hex, sign of plus,
// space or "inf": what a reader of the journal or the catalogue would not take for the same
// number is refused before it is kept.
bool isDecimal(std::string_view text);
