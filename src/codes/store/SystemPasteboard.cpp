#include "codes/store/SystemPasteboard.h"

#include <QClipboard>
#include <QMimeData>

SystemPasteboard::SystemPasteboard(QClipboard *board, QObject *parent)
    : QObject(parent)
    , m_board(board)
{
    connect(m_board, &QClipboard::changed, this, [this](QClipboard::Mode mode) {
        // Our own write announces itself too, at once or later depending on the
        // platform; it was counted when it was made.
        if (mode != QClipboard::Clipboard || m_writing || (m_holdsWrite && stillHoldsOurWrite()))
            return;
        noteChange();
    });
}

qint64 SystemPasteboard::changeCount()
{
    // A change the clipboard has not announced yet still shows: the data we wrote is
    // gone, or it is no longer what the clipboard holds.
    if (m_holdsWrite && !stillHoldsOurWrite())
        noteChange();
    return m_changeCount;
}

void SystemPasteboard::setString(const QString &text, const QList<QString> &markers)
{
    auto *data = new QMimeData;
    data->setText(text);
    for (const QString &marker : markers)
        data->setData(marker, QByteArray());
    if (markers.contains(concealedType))
        data->setData(passwordManagerHint, QByteArrayLiteral("secret"));

    m_writing = true;
    m_board->setMimeData(data, QClipboard::Clipboard); // the clipboard takes ownership
    m_writing = false;
    m_written = data;
    m_holdsWrite = true;
    m_writtenText = text;
    m_onlyWrittenTextSince = true;
    ++m_changeCount;
}

void SystemPasteboard::clearContents()
{
    m_writing = true;
    m_board->clear(QClipboard::Clipboard);
    m_writing = false;
    m_written.clear();
    m_holdsWrite = false;
    m_onlyWrittenTextSince = false;
    ++m_changeCount;
}

bool SystemPasteboard::holdsOnlyLastWrite()
{
    // Reading the count first notes a change not announced yet, with its text.
    (void)changeCount();
    return m_onlyWrittenTextSince && m_board->text(QClipboard::Clipboard) == m_writtenText;
}

void SystemPasteboard::noteChange()
{
    m_holdsWrite = false;
    if (m_onlyWrittenTextSince && m_board->text(QClipboard::Clipboard) != m_writtenText)
        m_onlyWrittenTextSince = false;
    ++m_changeCount;
}

bool SystemPasteboard::stillHoldsOurWrite() const
{
    return !m_written.isNull() && m_board->mimeData(QClipboard::Clipboard) == m_written.data();
}
