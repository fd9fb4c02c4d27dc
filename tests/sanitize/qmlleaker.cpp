// Leaks, on purpose, one object of its own in the way its argument names, then exits.
// Run under LeakSanitizer by tst_leakreports, which checks that the suite's suppressions
// let the leak through while they still hide what Qt Quick keeps.

#include <QEventLoop>
#include <QGuiApplication>
#include <QPainter>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickImageProvider>
#include <QQuickWindow>
#include <QTimer>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

class Leaky : public QObject
{
    Q_OBJECT

public:
    explicit Leaky(QObject *parent = nullptr)
        : QObject(parent)
        , m_payload(4096, 1)
    {}

private:
    std::vector<char> m_payload;
};

class LeakMaker : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // Called from QML, so the allocation's stack runs through the QML engine.
    Q_INVOKABLE void make() { static_cast<void>(new Leaky); }
};

// Paints its image as Varnelo's symbol images are painted, so Qt Quick caches the
// painter's buffers along with the pixels.
class PaintedImageProvider : public QQuickImageProvider
{
public:
    PaintedImageProvider()
        : QQuickImageProvider(QQuickImageProvider::Image)
    {}

    QImage requestImage(const QString &, QSize *size, const QSize &) override
    {
        QImage image(32, 32, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(Qt::black);
        painter.drawEllipse(QRectF(2.5, 2.5, 27, 27));
        painter.end();
        *size = image.size();
        return image;
    }
};

const QByteArray kComponent = "import Leaks\nLeaky {}\n";
const QByteArray kInvokable = "import QtQml\nimport Leaks\nLeakMaker { Component.onCompleted: make() }\n";
const QByteArray kImage = R"(
import QtQuick
Window {
    width: 64
    height: 64
    visible: true
    Image { source: "image://painted/circle" }
}
)";

std::unique_ptr<QObject> create(QQmlEngine &engine, const QByteArray &qml)
{
    QQmlComponent component(&engine);
    component.setData(qml, QUrl());
    std::unique_ptr<QObject> object(component.create());
    if (!object)
        qFatal("The component did not load: %s", qPrintable(component.errorString()));
    return object;
}

void leakFromComponent()
{
    QQmlEngine engine;
    // What QML built is dropped without being deleted.
    static_cast<void>(create(engine, kComponent).release());
}

void leakFromInvokable()
{
    QQmlEngine engine;
    create(engine, kInvokable);
}

void leakFromEvent()
{
    QEventLoop loop;
    QTimer::singleShot(0, &loop, [&loop] {
        static_cast<void>(new Leaky);
        loop.quit();
    });
    loop.exec();
}

// Leaks nothing of its own: shows a painted image until it has been drawn once.
void showCachedImage()
{
    QQmlEngine engine;
    engine.addImageProvider(QStringLiteral("painted"), new PaintedImageProvider);
    std::unique_ptr<QObject> root = create(engine, kImage);
    auto *window = qobject_cast<QQuickWindow *>(root.get());
    if (!window)
        qFatal("The image component is not a window");
    QEventLoop loop;
    QObject::connect(window, &QQuickWindow::frameSwapped, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    qmlRegisterType<Leaky>("Leaks", 1, 0, "Leaky");
    qmlRegisterType<LeakMaker>("Leaks", 1, 0, "LeakMaker");
    const QString way = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (way == QLatin1String("component"))
        leakFromComponent();
    else if (way == QLatin1String("invokable"))
        leakFromInvokable();
    else if (way == QLatin1String("event"))
        leakFromEvent();
    else if (way == QLatin1String("image"))
        showCachedImage();
    else {
        std::fprintf(stderr, "usage: %s component|invokable|event|image\n", argv[0]);
        return 2;
    }
    return 0;
}

#include "qmlleaker.moc"
