/*
 * Builds protocol-buffer wire bytes for tests. Each field method appends a key, the field number
 * shifted left by three with the wire type in the low bits, followed by the value, and returns the
 * writer so calls chain. raw and the fixed-width methods append their bytes as given, with no
 * length check.
 */
#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

// A tiny protocol-buffers writer for building export payloads in tests, including
// deliberately broken ones.
class ProtobufWriter
{
public:
    static QByteArray varint(quint64 value)
    {
        // Seven bits per byte, lowest first, with the high bit set on all but the last byte: 300
        // gives 0xAC 0x02. The do-while writes a single 0x00 for zero, and all 64 bits set take
        // ten bytes.
        QByteArray bytes;
        do {
            char byte = char(value & 0x7f);
            value >>= 7;
            if (value != 0)
                byte = char(byte | 0x80);
            bytes.append(byte);
        } while (value != 0);
        return bytes;
    }

    ProtobufWriter &varintField(quint64 number, quint64 value)
    {
        m_bytes += varint(number << 3) + varint(value);
        return *this;
    }

    ProtobufWriter &bytesField(quint64 number, const QByteArray &value)
    {
        m_bytes += varint((number << 3) | 2) + varint(quint64(value.size())) + value;
        return *this;
    }

    ProtobufWriter &textField(quint64 number, const QString &value) { return bytesField(number, value.toUtf8()); }

    ProtobufWriter &fixed64Field(quint64 number, const QByteArray &eightBytes)
    {
        m_bytes += varint((number << 3) | 1) + eightBytes;
        return *this;
    }

    ProtobufWriter &fixed32Field(quint64 number, const QByteArray &fourBytes)
    {
        m_bytes += varint((number << 3) | 5) + fourBytes;
        return *this;
    }

    ProtobufWriter &raw(const QByteArray &bytes)
    {
        m_bytes += bytes;
        return *this;
    }

    [[nodiscard]] QByteArray bytes() const { return m_bytes; }

    // The export URI carrying these bytes as its "data" parameter.
    [[nodiscard]] QString migrationUri() const
    {
        // Base64 text can hold '+', '/' and '=', so it is percent-encoded to survive as a query
        // value.
        return QStringLiteral("otpauth-migration://offline?data=") +
               QString::fromLatin1(QUrl::toPercentEncoding(QString::fromLatin1(m_bytes.toBase64())));
    }

private:
    QByteArray m_bytes;
};
