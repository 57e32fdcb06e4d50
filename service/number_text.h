#pragma once

#include <QChar>
#include <QString>

// Writes a number the way the shop service and the clerk expect to read it: at most 15
// significant digits, no trailing zeros, no thousands separators, the given decimal
// separator, and exponent form ("5E-5", "1.5E15") below 0.0001 and from 1E15.
QString formatGeneral(double value, QChar decimalSeparator);
