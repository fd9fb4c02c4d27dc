/*
 * Reads fields until the input ends or the reader refuses, checking that each field advances the
 * position and stays within the input.
 */
#include "FuzzCheck.h"
#include "codes/model/ProtobufReader.h"

#include <variant>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    ProtobufReader reader(bytes);
    try {
        while (!reader.atEnd()) {
            const qsizetype before = reader.position();
            const ProtobufReader::Field field = reader.readField();
            // Every field moves forward and stays inside the input.
            FUZZ_CHECK(reader.position() > before);
            FUZZ_CHECK(reader.position() <= bytes.size());
            // A byte-string field can be no longer than the bytes the read just consumed.
            if (const auto *value = std::get_if<QByteArray>(&field.value))
                FUZZ_CHECK(value->size() <= reader.position() - before);
        }
    } catch (const ProtobufReader::Failure &) {
        FUZZ_CHECK(reader.position() <= bytes.size());
    }
    return 0;
}
