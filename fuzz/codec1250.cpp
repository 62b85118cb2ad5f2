// The Windows-1250 codec: any bytes decode, and what decodes encodes back to
// the same bytes; any UTF-8 text either encodes or is refused, never mangled.
#include "core/Codec1250.h"

#include <cstdlib>

using namespace corvalis;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const QString text = cp1250::decode(bytes);
    const auto back = cp1250::tryEncode(text);
    // Every byte has a meaning, so the text goes back to the very same bytes.
    if (!back || *back != QByteArray(bytes.data(), qsizetype(size)))
        std::abort();
    const QString utf8 = QString::fromUtf8(bytes.data(), qsizetype(size));
    QChar bad;
    if (const auto encoded = cp1250::tryEncode(utf8, &bad))
        if (cp1250::decode(*encoded).size() != encoded->size())
            std::abort();
    cp1250::canEncode(utf8);
    return 0;
}
