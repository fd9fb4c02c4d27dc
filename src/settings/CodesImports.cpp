#include "settings/CodesImports.h"

#include "codes/store/CodesStore.h"
#include "settings/CodesImport.h"

#include <QPointer>
#include <QTimer>

CodesImports::~CodesImports() = default;

CodesImport *CodesImports::start(CodesStore &codes, QByteArray bytes, QString password)
{
    auto *import = new CodesImport(this);
    // It begins on the next turn of the event loop: whoever started it follows its count
    // and its end from their very first change.
    QTimer::singleShot(0, import,
                       [import, codes = QPointer<CodesStore>(&codes), bytes = std::move(bytes),
                        password = std::move(password)] { import->run(codes, bytes, password); });
    Q_EMIT started(import);
    return import;
}

QList<CodesImport *> CodesImports::unshown() const
{
    // Children keep the order they were made in.
    QList<CodesImport *> found;
    for (CodesImport *import : findChildren<CodesImport *>(Qt::FindDirectChildrenOnly)) {
        if (!import->wasShown())
            found.append(import);
    }
    return found;
}
