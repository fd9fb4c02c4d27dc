#pragma once

#include "support/LocalHttpServer.h"

#include <QBuffer>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTest>

#include <memory>

// Every item under `root`, by object parent and by visual parent (a control's
// placeholder or label may hang on either).
inline QList<QQuickItem *> itemsUnder(QQuickItem *root)
{
    QList<QQuickItem *> items;
    QSet<QQuickItem *> seen;
    QList<QQuickItem *> pending{root};
    while (!pending.isEmpty()) {
        QQuickItem *item = pending.takeFirst();
        if (!item || seen.contains(item))
            continue;
        seen.insert(item);
        items.append(item);
        pending += item->childItems();
        pending += item->findChildren<QQuickItem *>(QString(), Qt::FindDirectChildrenOnly);
    }
    return items;
}

// The first item under `root` with that object name, delegates included.
inline QQuickItem *itemNamed(QQuickItem *root, const QString &name)
{
    for (QQuickItem *item : itemsUnder(root)) {
        if (item->objectName() == name)
            return item;
    }
    return nullptr;
}

// The text items under `root` whose text holds `fragment` and that read it as markup
// (any format but plain text), each as "objectName or class: text". Stock controls
// count too: a field's placeholder or a button's label is such an item.
inline QStringList textItemsReadingMarkup(QQuickItem *root, const QString &fragment)
{
    QStringList readers;
    for (QQuickItem *item : itemsUnder(root)) {
        if (!item->inherits("QQuickText"))
            continue;
        const QString text = item->property("text").toString();
        // 0 is Text.PlainText.
        if (text.contains(fragment) && item->property("textFormat").toInt() != 0) {
            const QString name = item->objectName().isEmpty() ? QString::fromLatin1(item->metaObject()->className())
                                                              : item->objectName();
            readers.append(name + QStringLiteral(": ") + text);
        }
    }
    return readers;
}

// The texts of the visible text items under `root` that hold `fragment`.
inline QStringList textsShowing(QQuickItem *root, const QString &fragment)
{
    QStringList shown;
    for (QQuickItem *item : itemsUnder(root)) {
        if (item->inherits("QQuickText") && item->isVisible()) {
            const QString text = item->property("text").toString();
            if (text.contains(fragment))
                shown.append(text);
        }
    }
    return shown;
}

// A small PNG for the probe's image to load.
inline QByteArray probeImage()
{
    QImage image(4, 4, QImage::Format_ARGB32);
    image.fill(Qt::blue);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A rich text item under `parent` that shows the image at `url`: a request to it shows
// that the engine has had its turn at loading images, so any image another item would
// have loaded by then has been asked for too.
inline std::unique_ptr<QQuickItem> richImageProbe(QQmlEngine &engine, QQuickItem *parent, const QString &url)
{
    QQmlComponent component(&engine);
    component.setData(QStringLiteral("import QtQuick\nText { textFormat: Text.RichText; text: '<img src=\"%1\">' }")
                          .arg(url)
                          .toUtf8(),
                      QUrl(QStringLiteral("qrc:/shown-text/Probe.qml")));
    std::unique_ptr<QQuickItem> probe(qobject_cast<QQuickItem *>(component.create()));
    if (probe)
        probe->setParentItem(parent);
    return probe;
}

// What `server` had been asked for once a rich text shown under `parent` asked it for
// "/control" (see richImageProbe): only "/control" when nothing shown before the probe
// called out. Empty when the probe never came.
inline QStringList pathsAskedUpToTheProbe(QQmlEngine &engine, QQuickItem *parent, LocalHttpServer &server)
{
    const auto probe = richImageProbe(engine, parent, server.url(QStringLiteral("/control")));
    if (!probe || !QTest::qWaitFor([&server] { return server.requestCount() > 0; }, 10000))
        return {};
    QStringList paths;
    for (const auto &request : server.requests())
        paths.append(request.path());
    return paths;
}
