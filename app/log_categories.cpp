/*
 * Defines the three categories; each starts off showing only warnings and worse.
 */
#include "log_categories.h"

Q_LOGGING_CATEGORY(lcScan, "pelmora.scan", QtWarningMsg)
Q_LOGGING_CATEGORY(lcPost, "pelmora.post", QtWarningMsg)
Q_LOGGING_CATEGORY(lcStatus, "pelmora.status", QtWarningMsg)
