#pragma once

// The logging category of usage/. Defined once, in Logging.cpp.

#include <QLoggingCategory>

// Usage monitoring: the tools' children, the account list, the monitor and sign-ins.
Q_DECLARE_LOGGING_CATEGORY(lcUsage)
