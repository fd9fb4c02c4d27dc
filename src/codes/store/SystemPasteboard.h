#pragma once

#include "codes/store/Pasteboard.h"

#include <QObject>
#include <QPointer>

class QClipboard;
class QMimeData;

// The desktop clipboard (the X11 or Wayland clipboard through Qt). The clipboard keeps no change count of its own, so
// this one counts every change of the clipboard's owner: each write of ours, and each change announced by the clipboard
// or noticed when our last write is no longer what it holds. Each change is also checked against the text we wrote, so
// a clipboard manager's takeover with the same text can be told from a new copy. A copied code is marked concealed for
// clipboard managers that read the password-manager hint.
class SystemPasteboard : public QObject, public Pasteboard
{
    Q_OBJECT

public:
    explicit SystemPasteboard(QClipboard *board, QObject *parent = nullptr);

    [[nodiscard]] qint64 changeCount() override;
    void setString(const QString &text, const QList<QString> &markers) override;
    void clearContents() override;
    [[nodiscard]] bool holdsOnlyLastWrite() override;

    // The concealed marker, and the hint that clipboard managers read to keep a
    // concealed entry out of their history; it goes with the concealed marker.
    static inline const QString concealedType = QStringLiteral("org.nspasteboard.ConcealedType");
    static inline const QString passwordManagerHint = QStringLiteral("x-kde-passwordManagerHint");

private:
    void noteChange();
    [[nodiscard]] bool stillHoldsOurWrite() const;

    QClipboard *m_board;
    qint64 m_changeCount = 0;
    // The data of our last write; the clipboard deletes it once something else
    // replaces it.
    QPointer<QMimeData> m_written;
    // Our last write is taken to be what the clipboard holds; its loss is one change.
    bool m_holdsWrite = false;
    // Set while we change the clipboard ourselves, so our own change is counted once.
    bool m_writing = false;
    // The text of our last write, and whether every change since kept exactly that
    // text (a clipboard manager taking our write over keeps it).
    QString m_writtenText;
    bool m_onlyWrittenTextSince = false;
};
