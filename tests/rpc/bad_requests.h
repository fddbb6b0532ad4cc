/*
 * Lists request payloads the service must refuse, each with a test name and a piece of the text
 * that its refusal must contain. payloadOf builds a payload with the wire writer and removes the
 * frame header, so each caller gets the bare payload and can frame it as it needs. The rows cover
 * a short or missing dispatch id, unknown ids, texts and integers cut short, a byte left over, and
 * counts that are negative or disagree with their arrays.
 */
#pragma once
// Request payloads the service must refuse, with a piece of the message that names why.
// Used by the decoder's tests and by the tests that send them over a connection.
#include <functional>
#include <string>
#include <vector>

#include "rpc/wire.h"

namespace ov::rpc::test {

struct BadRequest {
    const char* name;
    Bytes payload;
    const char* message;
};

inline Bytes payloadOf(const std::function<void(WireWriter&)>& build) {
    WireWriter w;
    build(w);
    // finish yields a whole frame, and its first kFrameHeaderSize bytes are the header that is cut
    // off here.
    Bytes frame = std::move(w).finish();
    return Bytes(frame.begin() + kFrameHeaderSize, frame.end());
}

inline std::vector<BadRequest> badRequests() {
    return {
        {"empty", {}, "short payload: argument 'dispatch id' needs 4 bytes"},
        {"half_an_id", {1, 0}, "short payload: argument 'dispatch id'"},
        {"unknown_id_0", payloadOf([](WireWriter& w) { w.u32(0); }), "unknown dispatch id 0"},
        {"unknown_id_22", payloadOf([](WireWriter& w) { w.u32(22); }), "unknown dispatch id 22"},
        {"unknown_id_max", payloadOf([](WireWriter& w) { w.u32(0xFFFFFFFF); }),
         "unknown dispatch id 4294967295"},
        {"text_longer_than_payload", payloadOf([](WireWriter& w) {
             // Id 1 is GetConfig. Its text is announced as 10 bytes, but only 2 follow.
             w.u32(1);
             w.u32(10);
             w.u8('a');
             w.u8('b');
         }),
         "request GetConfig: short payload: argument 'ComputerName' needs 10 bytes"},
        {"huge_text_count", payloadOf([](WireWriter& w) {
             w.u32(1);
             w.u32(0xFFFFFFFF);
         }),
         "argument 'ComputerName' needs 4294967295 bytes"},
        {"missing_last_argument", payloadOf([](WireWriter& w) {
             // ComputerName arrives whole, but the 2-byte appType never comes.
             w.u32(1);
             w.text("PC");
         }),
         "argument 'appType' needs 2 bytes"},
        {"half_an_integer", payloadOf([](WireWriter& w) {
             // Id 12 is getCurrentMeasureData. The i32 and i16 are whole, but the third argument,
             // measureID, gets 1 byte.
             w.u32(12);
             w.i32(1);
             w.i16(2);
             w.u8(3);
         }),
         "request getCurrentMeasureData: short payload: argument 'measureID'"},
        {"bytes_after_arguments", payloadOf([](WireWriter& w) {
             // Id 4 is Start, which takes no arguments, so the single byte is left over.
             w.u32(4);
             w.u8(0);
         }),
         "request Start: 1 bytes after the last argument"},
        {"measure_count_disagrees", payloadOf([](WireWriter& w) {
             // Id 8 is getDataTable. Its measureCount of 2 meets a measureArray of 8 bytes.
             w.u32(8);
             w.i32(1);
             w.f64(1.0);
             w.f64(2.0);
             w.i16(0);
             w.i32(1);
             w.i16(2);
             w.bytes(Bytes(8, 0));
         }),
         "measureCount 2 disagrees with measureArray of 8 bytes"},
        {"negative_measure_count", payloadOf([](WireWriter& w) {
             w.u32(16);
             w.i32(1);
             w.i16(-1);
             w.bytes({});
         }),
         "measureCount -1 is negative"},
        {"measure_array_not_pairs", payloadOf([](WireWriter& w) {
             w.u32(11);
             w.f64(1.0);
             w.f64(2.0);
             w.i16(0);
             w.i32(1);
             w.i16(1);
             w.bytes(Bytes(12, 0));
         }),
         "measureCount 1 disagrees with measureArray of 12 bytes"},
    };
}

}  // namespace ov::rpc::test
