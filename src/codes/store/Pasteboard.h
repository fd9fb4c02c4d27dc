#pragma once

#include <QList>
#include <QString>

// Where copied codes go. The store remembers the change count read right after its
// own write and later clears the pasteboard only if the count is still the same or
// nothing but our own text has been there since, so anything else copied since, by any
// application, is left alone.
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
    // Whether the contents are still exactly the text of our last write and every
    // change since kept that text. A clipboard manager that takes our write over with
    // the same text changes the count but copies nothing new, so the store may still
    // clear what it wrote.
    [[nodiscard]] virtual bool holdsOnlyLastWrite() = 0;
};
