#pragma once

#include "platform/UserError.h"

// The generic failure to write stored data, with no more specific cause known.
class FileWriteError : public UserError
{
public:
    FileWriteError()
        : UserError(QStringLiteral("The file couldn't be saved."))
    {}
};
