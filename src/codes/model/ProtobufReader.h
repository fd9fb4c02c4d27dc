#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <exception>
#include <variant>

// A minimal reader of the protocol-buffers wire format, for the few messages the
// account exports use. Every length is checked against what is left, so hostile
// input ends in Failure, never in a read past the end.
class ProtobufReader
{
public:
    // The input is not a well-formed message.
    class Failure : public std::exception
    {
    public:
        [[nodiscard]] const char *what() const noexcept override { return "malformed protocol-buffers data"; }
    };

    // A varint, or the bytes of a length-delimited or fixed-width (8- or 4-byte) field.
    using Value = std::variant<quint64, QByteArray>;

    struct Field {
        quint64 number = 0;
        Value value;
    };

    explicit ProtobufReader(QByteArray data);

    [[nodiscard]] bool atEnd() const { return m_position >= m_data.size(); }
    [[nodiscard]] qsizetype position() const { return m_position; }

    // At most ten bytes; bits beyond the 64th are dropped. Throws Failure when the
    // input ends first or the eleventh byte would be needed.
    quint64 readVarint();
    // The field number and its value. Throws Failure on a truncated field, a length
    // beyond the end, or a group or unknown wire type (3, 4, 6, 7).
    Field readField();

private:
    QByteArray take(quint64 count);

    QByteArray m_data;
    qsizetype m_position = 0;
};
