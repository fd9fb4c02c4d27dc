#pragma once

#include <QObject>

// Holds a fake's step until the test opens it. A fake that meets a closed gate waits
// for opened(); setting isOpen without open() lets later steps pass but wakes no one.
class Gate : public QObject
{
    Q_OBJECT

public:
    explicit Gate(bool startsOpen = false)
        : isOpen(startsOpen)
    {}

    void open()
    {
        isOpen = true;
        Q_EMIT opened();
    }

    bool isOpen;

Q_SIGNALS:
    void opened();
};
