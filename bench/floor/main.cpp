// The floor of the start-up benchmark: what a minimal Qt Quick tray app costs. It starts
// a QApplication, loads one hidden QQuickWindow through a QQmlEngine, shows a status
// item (a tray icon, or where there is no tray a small strip window standing in for
// it) and reports the moment the item is on screen exactly as Varnelo does. SIGUSR1
// shows the panel, as a click on the status item would.

#include <QApplication>
#include <QFile>
#include <QGuiApplication>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QScreen>
#include <QSocketNotifier>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <memory>
#include <signal.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

namespace {

constexpr int kItemWidth = 28;
constexpr int kItemHeight = 24;

void paintItem(QPainter &painter, const QRectF &rect)
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    const qreal side = std::min(rect.width(), rect.height()) * 0.6;
    painter.drawEllipse(QRectF(rect.center() - QPointF(side / 2, side / 2), QSizeF(side, side)));
}

// The stand-in for a tray icon where the desktop has no tray.
class StatusStrip : public QWidget
{
public:
    StatusStrip()
        : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus)
    {
        setAttribute(Qt::WA_ShowWithoutActivating);
        setFixedSize(kItemWidth, kItemHeight);
        if (const QScreen *screen = QGuiApplication::primaryScreen()) {
            const QRect area = screen->availableGeometry();
            move(area.right() - 8 - kItemWidth, area.top());
        }
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(0x1f, 0x1f, 0x22));
        paintItem(painter, QRectF(rect()));
    }
};

void writeReadyLine()
{
    const QString path = qEnvironmentVariable("VARNELO_READY_FILE");
    if (path.isEmpty())
        return;
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    const double milliseconds = double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1.0e6;
    const QByteArray line = "ready " + QByteArray::number(milliseconds, 'f', 3) + '\n';
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append) || file.write(line) != line.size())
        qWarning("Couldn't write the ready line: %s", qPrintable(file.errorString()));
}

// Reports once the strip's first exposure has been painted.
class ExposeWatcher : public QObject
{
public:
    explicit ExposeWatcher(QWindow *window)
        : m_window(window)
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_window && event->type() == QEvent::Expose && m_window->isExposed()) {
            m_window->removeEventFilter(this);
            QTimer::singleShot(0, this, &writeReadyLine);
        }
        return false;
    }

private:
    QWindow *m_window;
};

int s_showPanelPipe[2] = {-1, -1};

void requestPanel(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(s_showPanelPipe[1], &byte, 1);
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("VarneloBenchFloor"));
    QApplication::setQuitOnLastWindowClosed(false);

    QQmlEngine engine;
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/floor/FloorPanel.qml")));
    std::unique_ptr<QObject> panel(component.create());
    if (!panel) {
        qCritical("%s", qPrintable(component.errorString()));
        return 1;
    }

    // The signal only writes a byte; the panel is shown from the event loop.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, s_showPanelPipe) != 0)
        return 1;
    QSocketNotifier panelRequests(s_showPanelPipe[0], QSocketNotifier::Read);
    QObject::connect(&panelRequests, &QSocketNotifier::activated, &app, [&panel] {
        char byte = 0;
        [[maybe_unused]] const ssize_t read = ::read(s_showPanelPipe[0], &byte, 1);
        panel->setProperty("visible", true);
    });
    struct sigaction action {
    };
    action.sa_handler = requestPanel;
    ::sigaction(SIGUSR1, &action, nullptr);

    std::unique_ptr<QSystemTrayIcon> tray;
    std::unique_ptr<StatusStrip> strip;
    std::unique_ptr<ExposeWatcher> watcher;
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        QPixmap pixmap(64, 64);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paintItem(painter, QRectF(pixmap.rect()));
        painter.end();
        tray = std::make_unique<QSystemTrayIcon>(QIcon(pixmap));
        tray->show();
        QTimer::singleShot(0, &app, &writeReadyLine);
    } else {
        strip = std::make_unique<StatusStrip>();
        strip->winId(); // Creates the window handle, so its exposure can be watched.
        watcher = std::make_unique<ExposeWatcher>(strip->windowHandle());
        strip->show();
    }

    return app.exec();
}
