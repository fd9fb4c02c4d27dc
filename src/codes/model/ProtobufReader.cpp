/*
 * Walks a byte buffer with a single position: readField reads a tag varint, splits it into field
 * number and wire type, and reads the value with readVarint or take, each moving the shared
 * position past the bytes it used.
 */
#include "codes/model/ProtobufReader.h"

ProtobufReader::ProtobufReader(QByteArray data)
    : m_data(std::move(data))
{}

quint64 ProtobufReader::readVarint()
{
    quint64 value = 0;
    int shift = 0;
    while (true) {
        if (atEnd() || shift >= 64)
            throw Failure();
        const auto byte = static_cast<unsigned char>(m_data.at(m_position++));
        // Seven bits per byte, lowest group first: bytes 0xAC 0x02 give 0x2C | (2 << 7) = 300.
        value |= quint64(byte & 0x7fU) << shift;
        shift += 7;
        if ((byte & 0x80U) == 0)
            return value;
    }
}

ProtobufReader::Field ProtobufReader::readField()
{
    const quint64 tag = readVarint();
    Field field;
    // The low three bits are the wire type: tag 0x12 gives field 2, type 2, length-delimited.
    field.number = tag >> 3;
    switch (tag & 0x7U) {
    case 0:
        field.value = readVarint();
        break;
    case 1:
        field.value = take(8);
        break;
    case 2:
        // The length comes first, then take checks it against the bytes left.
        field.value = take(readVarint());
        break;
    case 5:
        field.value = take(4);
        break;
    default:
        throw Failure();
    }
    return field;
}

QByteArray ProtobufReader::take(quint64 count)
{
    // Compared as unsigned so a length near 2^64 cannot wrap around.
    if (count > quint64(m_data.size() - m_position))
        throw Failure();
    QByteArray bytes = m_data.mid(m_position, qsizetype(count));
    m_position += qsizetype(count);
    return bytes;
}
