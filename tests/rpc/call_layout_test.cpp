// The byte layout of every call's request and reply: the arguments' types in the order the
// interface declares them. Each argument carries a value told by its place, so two arguments
// of one type that trade places change the bytes.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <type_traits>

#include "rpc/calls.h"

namespace ov::rpc::test {
namespace {

// The value of the k-th argument (from 1): integers k, doubles k + 0.5, texts the digits of
// k, byte arrays k bytes of k.
struct Numbered {
    int next = 1;
    template <class T>
    void operator()(const char*, T& v) {
        const int k = next++;
        if constexpr (std::is_same_v<T, std::string>)
            v = std::to_string(k);
        else if constexpr (std::is_same_v<T, Bytes>)
            v = Bytes(static_cast<size_t>(k), static_cast<uint8_t>(k));
        else if constexpr (std::is_same_v<T, double>)
            v = k + 0.5;
        else
            v = static_cast<T>(k);
    }
};

Bytes payload(const Bytes& frame) {
    return Bytes(frame.begin() + kFrameHeaderSize, frame.end());
}

// The payload a layout such as "i32 text i16" stands for, after its leading uint32.
Bytes expected(uint32_t head, const std::string& layout) {
    WireWriter w;
    w.u32(head);
    std::istringstream types(layout);
    int k = 1;
    for (std::string type; types >> type; ++k) {
        if (type == "u8")
            w.u8(static_cast<uint8_t>(k));
        else if (type == "i16")
            w.i16(static_cast<int16_t>(k));
        else if (type == "i32")
            w.i32(k);
        else if (type == "u32")
            w.u32(static_cast<uint32_t>(k));
        else if (type == "f64")
            w.f64(k + 0.5);
        else if (type == "text")
            w.text(std::to_string(k));
        else if (type == "bytes")
            w.bytes(Bytes(static_cast<size_t>(k), static_cast<uint8_t>(k)));
        else
            ADD_FAILURE() << "no wire type '" << type << "'";
    }
    return payload(std::move(w).finish());
}

struct Layout {
    const char* name;
    DispatchId id;
    Bytes request;  // the encoder's payload for numbered in-arguments
    const char* in;
    Bytes reply;  // the encoder's S_OK payload for numbered out-arguments
    const char* out;
};

template <class Call>
Layout layoutOf(const char* in, const char* out) {
    typename Call::In request{};
    Call::inFields(request, Numbered{});
    typename Call::Out reply{};
    Call::outFields(reply, Numbered{});
    return {methodName(static_cast<uint32_t>(Call::id)),    Call::id,
            payload(calls::encodeRequest<Call>(request)),   in,
            payload(calls::encodeReply<Call>(S_OK, reply)), out};
}

class CallLayout : public ::testing::TestWithParam<Layout> {};

TEST_P(CallLayout, RequestAndReplyCarryTheArgumentsInOrder) {
    const Layout& l = GetParam();
    EXPECT_EQ(l.request, expected(static_cast<uint32_t>(l.id), l.in)) << "request: " << l.in;
    EXPECT_EQ(l.reply, expected(static_cast<uint32_t>(S_OK), l.out)) << "reply: " << l.out;
}

// In-arguments travel in the request in the interface's order, out-arguments in the reply;
// an in/out argument travels both ways.
INSTANTIATE_TEST_SUITE_P(
    EveryCall, CallLayout,
    ::testing::Values(layoutOf<calls::GetConfig>("text i16", "bytes bytes bytes i32"),
                      layoutOf<calls::SetConfig>("bytes bytes bytes", ""),
                      layoutOf<calls::GetServerState>("", "u8"), layoutOf<calls::Start>("", ""),
                      layoutOf<calls::Stop>("", ""),
                      layoutOf<calls::GetDeviceTypeIDbyHost>("i32 text text", "i16 i16"),
                      layoutOf<calls::defineDeviceMeasureAndTrap>("i32 text text i16 u32",
                                                                  "u32 bytes i16"),
                      layoutOf<calls::getDataTable>("i32 f64 f64 i16 i32 i16 bytes", "bytes"),
                      layoutOf<calls::getAlarmList>("i32", "i32 bytes"),
                      layoutOf<calls::getDataTableNext>("bytes i32 i32", ""),
                      layoutOf<calls::getDataArray>("f64 f64 i16 i32 i16 bytes", "i32"),
                      layoutOf<calls::getCurrentMeasureData>("i32 i16 i16", "f64"),
                      layoutOf<calls::getActiveAlarmList>("i32", "i32 bytes"),
                      layoutOf<calls::testAlarm>("bytes u8 u8 u8 u8 u8 u8 i16", "i16 i16 text"),
                      layoutOf<calls::testStorage>("text text i16 text text", "i32 text"),
                      layoutOf<calls::getCurrentMeasureValues>("i32 i16 bytes", "bytes"),
                      layoutOf<calls::setClientInfo>("text text text", ""),
                      layoutOf<calls::getActiveUsers>("", "i16 bytes"),
                      layoutOf<calls::DisconnectUser>("i32", ""),
                      layoutOf<calls::getUserID>("", "i32"),
                      layoutOf<calls::getConfigChangeLog>("", "bytes")),
    [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace ov::rpc::test
