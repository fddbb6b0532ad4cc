// Fuzz target of the frame decoders: whatever bytes arrive, as a request, a login, the reply
// of any call or a stream of frames, decoding ends in a value or a FrameError (a stream also
// in an ov::Error when it ends inside a frame), never in a crash or an unbounded allocation.
//
// With clang and -fsanitize=fuzzer this file is the libFuzzer target rpc_frame_fuzz;
// otherwise it is a test that runs seeds (every request and reply of every call) and their
// cuts and byte changes through the decoders, and the frames of the corpus folder beside it
// (frame_corpus/, each of which must decode) and of another when OV_RPC_FUZZ_CORPUS names one.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <tuple>
#include <type_traits>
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
#include <functional>
#include <iterator>
#include <vector>

namespace {

// The longest frame a seed is: the corpus holds no large one.
constexpr uint32_t kMaxSeedFrame = 65536;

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

// A seed and how it must decode when intact: the decoder it is meant for, throwing when the
// seed is refused.
struct Seed {
    std::string name;
    Bytes bytes;
    std::function<void(ByteView)> decode;
};

// A filled reply made to pass its call's checks against the filled request: one alarm
// record, one user-list entry, a row of the table (its time and the one measure).
template <class Call>
void makeConsistent(typename Call::Out& out) {
    if constexpr (requires { out.alarmRecords; }) {
        out.recordCount = 1;
        out.alarmRecords = Bytes(kAlarmListRecordSize, 0x11);
    }
    if constexpr (requires { out.userList; }) {
        WireWriter entry;
        for (const char* text : {"principal", "domain", "computer", "account"})
            entry.text(text);
        entry.i32(1);
        entry.i32(2);
        for (int time = 0; time < 2; ++time) {
            entry.u32(8);
            entry.f64(1.5);
        }
        const Bytes frame = std::move(entry).finish();
        out.userCount = 1;
        out.userList = Bytes(frame.begin() + kFrameHeaderSize, frame.end());
    }
    if constexpr (std::is_same_v<Call, calls::getDataTable>)
        out.dataArray = Bytes(2 * sizeof(double), 0x11);
}

Bytes payloadOf(const Bytes& frame) {
    return Bytes(frame.begin() + kFrameHeaderSize, frame.end());
}

void decodeAsRequest(ByteView payload) {
    if (calls::decodeRequest(payload) == nullptr)
        throw FrameError("no call was decoded");
}

// Every frame of a stream, each a login or a request; throws at the first that is neither,
// and when the stream holds no frame or ends inside one.
void decodeAsFrames(ByteView stream) {
    MemoryStream in(stream);
    size_t frames = 0;
    while (auto payload = readFrame(in, kMaxSeedFrame)) {
        ++frames;
        if (payload->size() >= 4 &&
            std::all_of(payload->begin(), payload->begin() + 4, [](uint8_t b) { return b == 0; })) {
            calls::LoginRequest login;
            calls::decodeLogin(*payload, login);
        } else {
            decodeAsRequest(*payload);
        }
    }
    if (frames == 0)
        throw FrameError("the stream holds no frame");
}

template <class Call>
void addSeeds(std::vector<Seed>& seeds) {
    const std::string name = methodName(static_cast<uint32_t>(Call::id));
    typename Call::In in{};
    Call::inFields(in, Fill{});
    typename Call::Out out{};
    Call::outFields(out, Fill{});
    makeConsistent<Call>(out);
    auto asReplyTo = [](typename Call::In request) {
        return [request = std::move(request)](ByteView payload) {
            typename Call::Out decoded{};
            calls::decodeReply<Call>(payload, request, decoded);
        };
    };
    seeds.push_back({name + " request, no arguments", payloadOf(calls::encodeRequest<Call>({})),
                     decodeAsRequest});
    seeds.push_back({name + " reply, no arguments", payloadOf(calls::encodeReply<Call>(S_OK, {})),
                     asReplyTo({})});
    seeds.push_back({name + " request frame", calls::encodeRequest<Call>(in), decodeAsFrames});
    seeds.push_back(
        {name + " request", payloadOf(calls::encodeRequest<Call>(in)), decodeAsRequest});
    seeds.push_back(
        {name + " reply", payloadOf(calls::encodeReply<Call>(S_FALSE, out)), asReplyTo(in)});
}

template <size_t... I>
std::vector<Seed> allSeeds(std::index_sequence<I...>) {
    std::vector<Seed> seeds;
    (addSeeds<std::tuple_element_t<I, calls::AllCalls>>(seeds), ...);
    const calls::LoginRequest login("alice", "secret");
    seeds.push_back({"login", payloadOf(calls::encodeLogin(login)), [](ByteView payload) {
                         calls::LoginRequest decoded;
                         calls::decodeLogin(payload, decoded);
                     }});
    return seeds;
}

TEST(FrameFuzzDriver, SeedsTheirCutsAndByteChangesDecodeOrAreRefused) {
    const auto seeds = allSeeds(std::make_index_sequence<std::tuple_size_v<calls::AllCalls>>());
    size_t runs = 0;
    for (const Seed& seed : seeds) {
        if (seed.decode) {
            EXPECT_NO_THROW(seed.decode(seed.bytes)) << seed.name;
        }
        for (size_t cut = 0; cut <= seed.bytes.size(); ++cut, ++runs)
            LLVMFuzzerTestOneInput(seed.bytes.data(), cut);
        for (size_t i = 0; i < seed.bytes.size(); ++i) {
            for (const uint8_t change : {uint8_t{0xFF}, uint8_t{0x80}, uint8_t{0x01}}) {
                Bytes mutated = seed.bytes;
                mutated[i] ^= change;
                LLVMFuzzerTestOneInput(mutated.data(), mutated.size());
                ++runs;
            }
        }
    }
    EXPECT_GT(runs, 5000u);
}

Bytes readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The corpus kept beside this file: streams of whole frames as clients send them (a login,
// then requests). Each must still decode, so a change of the layout that older clients would
// trip over shows here; then they run through the fuzz target as any input.
TEST(FrameFuzzDriver, CorpusFolder) {
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(OV_RPC_FRAME_CORPUS)) {
        const Bytes data = readFile(entry.path());
        EXPECT_NO_THROW(decodeAsFrames(data)) << entry.path();
        LLVMFuzzerTestOneInput(data.data(), data.size());
        ++files;
    }
    EXPECT_GT(files, std::tuple_size_v<calls::AllCalls>);

    // A corpus of a coverage-guided run, by hand: its inputs need not decode.
    const char* extra = std::getenv("OV_RPC_FUZZ_CORPUS");
    if (extra != nullptr && *extra != '\0') {
        for (const auto& entry : std::filesystem::directory_iterator(extra)) {
            const Bytes data = readFile(entry.path());
            LLVMFuzzerTestOneInput(data.data(), data.size());
        }
    }
}

}  // namespace

#endif
