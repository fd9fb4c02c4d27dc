#include "settings/CodesImports.h"

#include "codes/store/CodesStore.h"
#include "settings/CodesImport.h"

#include <QPointer>

CodesImports::~CodesImports() = default;

CodesImport *CodesImports::start(CodesStore &codes, QByteArray bytes, QString password)
{
    auto *import = new CodesImport(this);
    import->run(QPointer<CodesStore>(&codes), std::move(bytes), std::move(password));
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
