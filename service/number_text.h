#pragma once

#include <QChar>
#include <QString>

// Writes a number the way the shop service and the clerk expect to read it: at most 15
// significant digits, no trailing zeros, no thousands separators, the given decimal
// separator, and exponent form ("5E-5", "1.5E15") below 0.0001 and from 1E15. The digits
// never depend on the C library's locale, only the separator passed in does.
QString formatGeneral(double value, QChar decimalSeparator);

// The decimal separator of the user's regional settings, read through Qt's locale so that
// Linux and Windows take it from the same place. The program sets no default locale, so this
// is the system's; tests set one to try other regions.
QChar regionalDecimalSeparator();
