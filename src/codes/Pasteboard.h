#pragma once

#include <QList>
#include <QString>

// Where copied codes go. The store remembers the change count read right after its
// own write and later clears the pasteboard only if the count is still the same, so
// anything copied since, by any application, is left alone.
class Pasteboard
{
public:
    virtual ~Pasteboard() = default;

    // Changes whenever the contents change hands; reading it has no side effect on
    // the contents.
    [[nodiscard]] virtual qint64 changeCount() = 0;
    // Replaces the contents with `text` as plain text plus one empty entry per marker
    // type, in the order given.
    virtual void setString(const QString &text, const QList<QString> &markers) = 0;
    virtual void clearContents() = 0;
};
