/*
 * Splits a code of six or eight grapheme clusters into two halves around a space; any other count,
 * empty included, returns the code unchanged.
 */
#include "codes/views/CodeFormat.h"

#include <QList>
#include <QTextBoundaryFinder>

QString CodeFormat::grouped(const QString &code)
{
    // Counted in user-perceived characters, as a reader sees them.
    QList<qsizetype> boundaries;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, code);
    for (qsizetype at = finder.toNextBoundary(); at > 0; at = finder.toNextBoundary())
        boundaries.append(at);
    const qsizetype count = boundaries.size();
    if (count != 6 && count != 8)
        return code;
    // For "123456" the boundaries are 1 to 6, so split is boundaries[2] = 3, giving "123 456".
    const qsizetype split = boundaries.at(count / 2 - 1);
    return code.left(split) + QLatin1Char(' ') + code.mid(split);
}
