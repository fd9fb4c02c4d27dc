#pragma once

#include "codes/model/ProtobufWriter.h"

#include <QImage>
#include <QList>
#include <QPainter>
#include <QString>
#include <QStringList>

#include <ZXing/BarcodeFormat.h>
#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>

// QR code pictures made with ZXing's writer, and the texts of authenticator exports,
// for the tests of everything that reads QR codes.
namespace QRImages {

// A black-on-white QR code of `text`, `side` pixels square with its quiet zone.
inline QImage code(const QString &text, int side = 240)
{
    const ZXing::BitMatrix matrix =
        ZXing::MultiFormatWriter(ZXing::BarcodeFormat::QRCode).setMargin(4).encode(text.toStdString(), side, side);
    QImage image(matrix.width(), matrix.height(), QImage::Format_Grayscale8);
    for (int y = 0; y < matrix.height(); ++y) {
        uchar *line = image.scanLine(y);
        for (int x = 0; x < matrix.width(); ++x)
            line[x] = matrix.get(x, y) ? 0 : 255;
    }
    return image;
}

// The codes side by side on a white canvas, in the given order from left to right.
inline QImage codes(const QStringList &texts, int side = 240)
{
    QImage canvas(side * int(texts.size()) + 40, side + 40, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    for (qsizetype i = 0; i < texts.size(); ++i)
        painter.drawImage(20 + int(i) * side, 20, code(texts.at(i), side));
    return canvas;
}

// A white picture with no code in it.
inline QImage blank(int width = 320, int height = 240)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    return image;
}

// A picture with something on it but no code: a window showing text and a frame.
inline QImage withoutCode(int width = 320, int height = 240)
{
    QImage image = blank(width, height);
    QPainter painter(&image);
    painter.setPen(QPen(Qt::darkGray, 3));
    painter.drawRect(image.rect().adjusted(1, 1, -2, -2));
    painter.fillRect(QRect(20, 40, width - 40, 12), Qt::black);
    painter.fillRect(QRect(20, 70, width / 2, 12), Qt::gray);
    return image;
}

// A picture of one colour throughout, but for one pixel at its far corner.
inline QImage oneColourButACorner(QColor colour, QColor corner, int width = 320, int height = 240)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(colour);
    image.setPixelColor(width - 1, height - 1, corner);
    return image;
}

inline QByteArray exportEntry(const QByteArray &key, const QString &label, quint64 type = 2)
{
    return ProtobufWriter().bytesField(1, key).textField(2, label).varintField(6, type).bytes();
}

// One QR code's text of an export: each label becomes a time-based entry.
inline QString exportCode(qint64 index, qint64 size, qint64 id, const QStringList &labels)
{
    ProtobufWriter payload;
    for (const QString &label : labels)
        payload.bytesField(1, exportEntry(label.toUtf8() + "-key", label));
    payload.varintField(3, quint64(size)).varintField(4, quint64(index)).varintField(5, quint64(id));
    return payload.migrationUri();
}

} // namespace QRImages
