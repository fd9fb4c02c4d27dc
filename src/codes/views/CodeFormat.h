#pragma once

#include <QString>

// How a code is shown: six or eight characters as two halves with a space between, so
// it reads in two glances; any other length as it is.
class CodeFormat
{
public:
    [[nodiscard]] static QString grouped(const QString &code);
};
