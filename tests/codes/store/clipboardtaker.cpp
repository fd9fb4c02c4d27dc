#include <QClipboard>
#include <QGuiApplication>

#include <cstdio>

// A second X client that behaves as a clipboard manager does: it reads the clipboard's
// text and takes the clipboard over with that same text as its own (or with the text
// given as its one argument), says "taken" on its output, and keeps the clipboard until
// it is killed.
int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    QClipboard *board = QGuiApplication::clipboard();
    const QStringList arguments = QGuiApplication::arguments();
    const QString text = arguments.size() > 1 ? arguments.at(1) : board->text(QClipboard::Clipboard);
    board->setText(text, QClipboard::Clipboard);
    std::fputs("taken\n", stdout);
    std::fflush(stdout);
    return QGuiApplication::exec();
}
