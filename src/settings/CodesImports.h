#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

class CodesImport;
class CodesStore;

// The backup imports the Codes pages started, kept beyond the pages. A page asks for
// them when it is built and whenever the user can see it again: one that runs shows how
// far it is, one that ended unseen shows its outcome. An import goes once a page the
// user could see has shown its outcome.
class CodesImports : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    ~CodesImports() override;

    // Starts opening the backup `bytes` with `password` and adding its accounts to `codes`,
    // on the next turn of the event loop.
    CodesImport *start(CodesStore &codes, QByteArray bytes, QString password);
    // The imports running, and those ended whose outcome no page the user saw has shown;
    // oldest first.
    [[nodiscard]] QList<CodesImport *> unshown() const;

Q_SIGNALS:
    // Another page open at the time shows it too.
    void started(CodesImport *import);
};
