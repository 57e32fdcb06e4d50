#pragma once

#include <QChar>
#include <QString>

#include <optional>

// The number rules of a currency field, with the separators of the user's locale.
namespace CurrencyRules {

inline constexpr double kMinValue = 0;
inline constexpr double kMaxValue = 999999;
inline constexpr int kDecimalPlaces = 2;
inline constexpr int kMaxLength = 9;

QChar decimalSeparator();
QChar thousandsSeparator();

// Spaces off both ends, thousands separators out, "." and "," read as the decimal
// separator where the locale uses neither for anything else; "" is "0", "-" is "-0".
QString normalise(const QString& text);

// Sign, digits with at most one decimal separator, an optional exponent, surrounding spaces.
std::optional<double> convert(const QString& normalised);

double clamp(double value);

// Whether a typed character may turn the field's text into this (not yet normalised) text.
bool acceptsTyped(const QString& resultingText);

// "0.##", the empty text for 0: how the value is edited.
QString editText(double value);
// ",0.00;-,0.00": how the value shows while the field is not being edited.
QString displayText(double value);

// The conversion error's message for a normalised text.
QString conversionErrorMessage(const QString& normalised);

} // namespace CurrencyRules
