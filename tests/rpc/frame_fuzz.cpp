// Fuzz target of the frame decoders: whatever bytes arrive, as a request, a login, the reply
// of any call or a stream of frames, decoding ends in a value or a FrameError (a stream also
// in an ov::Error when it ends inside a frame), never in a crash or an unbounded allocation.
//
// With clang and -fsanitize=fuzzer this file is the libFuzzer target rpc_frame_fuzz;
// otherwise it is a test that runs seeds (every request and reply of every call) and their
// cuts and byte changes through the decoders, and the files of a corpus folder when
// OV_RPC_FUZZ_CORPUS names one.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <tuple>
#include <utility>

#include "rpc/calls.h"
#include "rpc/stream.h"

namespace {

using namespace ov::rpc;

// Hands the input out in small reads, as a socket might.
class MemoryStream final : public Stream {
  public:
    explicit MemoryStream(ByteView data) : m_data(data) {}
    size_t readSome(uint8_t* out, size_t size) override {
        const size_t n = std::min({size, m_data.size() - m_offset, size_t{7}});
        std::copy_n(m_data.data() + m_offset, n, out);
        m_offset += n;
        return n;
    }
    void writeAll(ByteView) override {}
    const std::string& peer() const override { return m_peer; }

  private:
    ByteView m_data;
    size_t m_offset = 0;
    std::string m_peer = "fuzz input";
};

template <class Call>
void decodeAsReplyOf(ByteView input, int16_t measures) {
    typename Call::In in{};
    if constexpr (requires { in.measureCount; })
        in.measureCount = measures;
    typename Call::Out out{};
    try {
        calls::decodeReply<Call>(input, in, out);
    } catch (const FrameError&) {
    }
}

template <size_t... I>
void decodeAsEveryReply(ByteView input, int16_t measures, std::index_sequence<I...>) {
    (decodeAsReplyOf<std::tuple_element_t<I, calls::AllCalls>>(input, measures), ...);
}

void decodeEveryWay(ByteView input) {
    try {
        calls::decodeRequest(input);
    } catch (const FrameError&) {
    }
    try {
        calls::LoginRequest login;
        calls::decodeLogin(input, login);
    } catch (const FrameError&) {
    }
    try {
        std::string message;
        calls::decodeLoginReply(input, message);
    } catch (const FrameError&) {
    }
    const int16_t measures = input.empty() ? 0 : static_cast<int16_t>(input[0] % 4);
    decodeAsEveryReply(input, measures,
                       std::make_index_sequence<std::tuple_size_v<calls::AllCalls>>());

    MemoryStream stream(input);
    try {
        while (auto payload = readFrame(stream, 4096)) {
            try {
                calls::decodeRequest(*payload);
            } catch (const FrameError&) {
            }
        }
    } catch (const ov::Error&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    decodeEveryWay(ByteView(data, size));
    return 0;
}

#ifndef OV_LIBFUZZER

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

// Every field set: numbers 1, texts Cyrillic, arrays one measure pair long (so the requests
// with a count pass their checks).
struct Fill {
    void operator()(const char*, uint8_t& v) const { v = 1; }
    void operator()(const char*, int16_t& v) const { v = 1; }
    void operator()(const char*, int32_t& v) const { v = 1; }
    void operator()(const char*, uint32_t& v) const { v = 1; }
    void operator()(const char*, double& v) const { v = 1.5; }
    void operator()(const char*, std::string& v) const { v = "текст"; }
    void operator()(const char*, Bytes& v) const { v = Bytes(8, 0x11); }
};

template <class Call>
void addSeeds(std::vector<Bytes>& seeds) {
    auto strip = [](Bytes frame) { return Bytes(frame.begin() + kFrameHeaderSize, frame.end()); };
    seeds.push_back(strip(calls::encodeRequest<Call>({})));
    seeds.push_back(strip(calls::encodeReply<Call>(S_OK, {})));
    typename Call::In in{};
    Call::inFields(in, Fill{});
    typename Call::Out out{};
    Call::outFields(out, Fill{});
    seeds.push_back(calls::encodeRequest<Call>(in));  // with its header: a stream of one frame
    seeds.push_back(strip(calls::encodeRequest<Call>(in)));
    seeds.push_back(strip(calls::encodeReply<Call>(S_FALSE, out)));
}

template <size_t... I>
std::vector<Bytes> allSeeds(std::index_sequence<I...>) {
    std::vector<Bytes> seeds;
    (addSeeds<std::tuple_element_t<I, calls::AllCalls>>(seeds), ...);
    const calls::LoginRequest login("alice", "secret");
    Bytes frame = calls::encodeLogin(login);
    seeds.emplace_back(frame.begin() + kFrameHeaderSize, frame.end());
    return seeds;
}

TEST(FrameFuzzDriver, SeedsTheirCutsAndByteChangesDecodeOrAreRefused) {
    const auto seeds = allSeeds(std::make_index_sequence<std::tuple_size_v<calls::AllCalls>>());
    size_t runs = 0;
    for (const Bytes& seed : seeds) {
        for (size_t cut = 0; cut <= seed.size(); ++cut, ++runs)
            LLVMFuzzerTestOneInput(seed.data(), cut);
        for (size_t i = 0; i < seed.size(); ++i) {
            for (const uint8_t change : {uint8_t{0xFF}, uint8_t{0x80}, uint8_t{0x01}}) {
                Bytes mutated = seed;
                mutated[i] ^= change;
                LLVMFuzzerTestOneInput(mutated.data(), mutated.size());
                ++runs;
            }
        }
    }
    EXPECT_GT(runs, 5000u);
}

TEST(FrameFuzzDriver, CorpusFolder) {
    const char* folder = std::getenv("OV_RPC_FUZZ_CORPUS");
    if (folder == nullptr || *folder == '\0')
        GTEST_SKIP() << "OV_RPC_FUZZ_CORPUS names no corpus folder";
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        std::ifstream in(entry.path(), std::ios::binary);
        const Bytes data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        LLVMFuzzerTestOneInput(data.data(), data.size());
    }
}

}  // namespace

#endif
