#pragma once

#include <QLoggingCategory>

// Defines one of Varnelo's logging categories. Its debug lines stay off unless
// QT_LOGGING_RULES turns them on ("Varnelo.*.debug=true"): the conditions logged at debug
// level are expected ones, not worth a line on every start.
#define VARNELO_LOGGING_CATEGORY(name, id) Q_LOGGING_CATEGORY(name, id, QtInfoMsg)
