#pragma once

#include <QLoggingCategory>

// What the window does, line by line on standard error, for a support call or for a test
// that drives the real program from outside. Silent unless asked for, for example with
// QT_LOGGING_RULES="pelmora.*.info=true". No line carries what the clerk typed: no code,
// no shop ID, no password.
Q_DECLARE_LOGGING_CATEGORY(lcScan)   // each scan, taken or refused, and the field it met
Q_DECLARE_LOGGING_CATEGORY(lcPost)   // each post's path once it has ended, answered or not
Q_DECLARE_LOGGING_CATEGORY(lcStatus) // each text written to the status line
