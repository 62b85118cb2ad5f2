// Bytes from a peer of the stream transport: fed to the packet decoder in
// pieces whose sizes the input also chooses, each packet's payload read as
// the identification and the stream announcement would be. Whatever the
// split, the packets handed out must be the same.
#include "remote/wire/Packet.h"
#include "remote/wire/Texts.h"

#include <cstdlib>
#include <vector>

using namespace corvalis::wire;

namespace {
std::vector<Packet> decodeAll(const char* p, size_t n, size_t piece, int32_t limit) {
    PacketDecoder d;
    d.setMaxLength(limit);
    std::vector<Packet> out;
    for (size_t at = 0; at < n; at += piece) {
        d.feed(p + at, qsizetype(std::min(piece, n - at)));
        while (auto packet = d.next())
            out.push_back(*packet);
    }
    return out;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2)
        return 0;
    const size_t piece = 1 + data[0] % 32;
    const int32_t limit = data[1] & 1 ? 4096 : kMaxPacketLength;
    const char* bytes = reinterpret_cast<const char*>(data) + 2;
    const size_t n = size - 2;
    const std::vector<Packet> whole = decodeAll(bytes, n, n == 0 ? 1 : n, limit);
    const std::vector<Packet> split = decodeAll(bytes, n, piece, limit);
    if (whole.size() != split.size())
        std::abort();
    for (size_t i = 0; i < whole.size(); ++i) {
        if (whole[i].id != split[i].id || whole[i].payload != split[i].payload)
            std::abort();
        decodeIdentification(whole[i].payload);
        decodeStreamAnnounce(whole[i].payload);
    }
    return 0;
}
