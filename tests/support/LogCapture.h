/*
 * Installs a process-wide Qt message handler while it exists and puts the previous one back when
 * it goes. A static pointer leads each message to the one current capture. Messages of its
 * categories are kept under a mutex, and anything else is passed to the previous handler.
 */
#pragma once

#include <QMutex>
#include <QMutexLocker>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// Collects the messages of the given logging categories while it exists, each as
// "<level>: <text>" with level error, warning, info or debug; messages of other
// categories go on to the handler that was there before.
class LogCapture
{
public:
    explicit LogCapture(QStringList categories)
        : m_categories(std::move(categories))
    {
        // Set before the handler is installed, so that a message arriving right after the install
        // already finds this capture.
        s_current = this;
        m_previous = qInstallMessageHandler(&LogCapture::handle);
    }
    ~LogCapture()
    {
        qInstallMessageHandler(m_previous);
        s_current = nullptr;
    }
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    [[nodiscard]] QStringList lines() const
    {
        QMutexLocker lock(&m_mutex);
        return m_lines;
    }
    void clear()
    {
        QMutexLocker lock(&m_mutex);
        m_lines.clear();
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        LogCapture *capture = s_current;
        // A message with a null category is passed on. A message whose category is, say,
        // "varnelo.net" is kept only when that exact name was listed.
        if (capture && context.category && capture->m_categories.contains(QString::fromLatin1(context.category))) {
            QMutexLocker lock(&capture->m_mutex);
            capture->m_lines.append(level(type) + QStringLiteral(": ") + message);
            return;
        }
        if (capture && capture->m_previous)
            capture->m_previous(type, context, message);
    }

    static QString level(QtMsgType type)
    {
        switch (type) {
        case QtCriticalMsg:
        // Fatal messages are kept as "error", the same as critical ones.
        case QtFatalMsg:
            return QStringLiteral("error");
        case QtWarningMsg:
            return QStringLiteral("warning");
        case QtInfoMsg:
            return QStringLiteral("info");
        case QtDebugMsg:
            // Breaking out, not returning, lets the final return cover debug and any type the
            // switch does not list.
            break;
        }
        return QStringLiteral("debug");
    }

    static inline LogCapture *s_current = nullptr;
    QStringList m_categories;
    QtMessageHandler m_previous = nullptr;
    mutable QMutex m_mutex;
    QStringList m_lines;
};
