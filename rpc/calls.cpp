/*
 * Turns request payloads into typed calls and encodes their replies. decodeRequest reads the
 * dispatch id and selects that call's decoder from a table built at compile time from AllCalls.
 * The decoder reads the call's In fields, requires the payload to end there, runs the call's
 * request check and wraps the arguments in DecodedCallOf. The server later runs the call against
 * the service, or asks for failedReply. The check functions compare counts with array sizes and
 * report mismatches through the reader. The login exchange has its own encode and decode pair,
 * outside the table.
 */
#include "rpc/calls.h"

#include <openssl/crypto.h>

#include <utility>

namespace ov::rpc::calls {

namespace {

// Holds one call's decoded arguments so the server can run it later without knowing its type.
template <class Call>
class DecodedCallOf final : public DecodedCall {
  public:
    explicit DecodedCallOf(typename Call::In in) : m_in(std::move(in)) {}

    DispatchId id() const override { return Call::id; }

    Bytes invoke(IOrvane3Srv& service, const CallerContext& caller) override {
        // Value-initialised, so a call that fails without filling out still encodes zeroed fields.
        typename Call::Out out{};
        const HResult hr = Call::invoke(service, caller, m_in, out);
        // The interface knows no other results; anything else is the service's fault and
        // must not reach a client that refuses it.
        return encodeReply<Call>(hr == S_OK ? S_OK : S_FALSE, out);
    }

    // The reply for a call that could not be run: S_FALSE with a default Out.
    Bytes failedReply() const override { return encodeReply<Call>(S_FALSE, {}); }

  private:
    typename Call::In m_in;
};

// Fields are read in inFields order, and finish rejects trailing bytes before checkRequest sees
// the arguments. No call object is built unless all three steps succeed.
template <class Call>
std::unique_ptr<DecodedCall> decodeArguments(WireReader& r) {
    typename Call::In in{};
    Call::inFields(in, [&](const char* name, auto& v) { get(r, name, v); });
    r.finish();
    Call::checkRequest(r, in);
    return std::make_unique<DecodedCallOf<Call>>(std::move(in));
}

using Decoder = std::unique_ptr<DecodedCall> (*)(WireReader&);

template <size_t... I>
constexpr std::array<Decoder, sizeof...(I)> makeDecoders(std::index_sequence<I...>) {
    return {&decodeArguments<std::tuple_element_t<I, AllCalls>>...};
}

template <size_t... I>
constexpr bool idsInOrder(std::index_sequence<I...>) {
    // Requires ids to run 1, 2, 3… in list order, so a call's position in the table is its id less
    // one.
    return ((static_cast<size_t>(std::tuple_element_t<I, AllCalls>::id) == I + 1) && ...);
}

constexpr auto kCallIndexes = std::make_index_sequence<std::tuple_size_v<AllCalls>>();
// With ids starting at 1 and in order, this size check means the table covers every id up to the
// last, with no gap.
static_assert(std::tuple_size_v<AllCalls> == kLastDispatchId);
static_assert(idsInOrder(kCallIndexes), "AllCalls must list the calls in dispatch-id order");

constexpr auto kDecoders = makeDecoders(kCallIndexes);

// Names the reader for its error messages. Fewer than four bytes or an unknown id gives plain
// "request", so naming never fails first. Bytes 05 00 00 00 read as id 5.
std::string requestName(ByteView payload) {
    if (payload.size() < 4)
        return "request";
    const uint32_t id = static_cast<uint32_t>(payload[0]) | static_cast<uint32_t>(payload[1]) << 8 |
                        static_cast<uint32_t>(payload[2]) << 16 |
                        static_cast<uint32_t>(payload[3]) << 24;
    if (id < kFirstDispatchId || id > kLastDispatchId)
        return "request";
    return std::string("request ") + methodName(id);
}

}  // namespace

void checkMeasureArray(WireReader& r, int16_t measureCount, const Bytes& measureArray) {
    // Reported first: cast to size_t, a count of -1 would give a huge expected size.
    if (measureCount < 0)
        r.fail("measureCount " + std::to_string(measureCount) + " is negative");
    if (measureArray.size() != static_cast<size_t>(measureCount) * kMeasurePairSize)
        r.fail("measureCount " + std::to_string(measureCount) + " disagrees with measureArray of " +
               std::to_string(measureArray.size()) + " bytes");
}

void checkAlarmRecords(WireReader& r, int32_t recordCount, const Bytes& alarmRecords,
                       bool cutAllowed) {
    if (recordCount < 0)
        r.fail("recordCount " + std::to_string(recordCount) + " is negative");
    const size_t expected = static_cast<size_t>(recordCount) * kAlarmListRecordSize;
    const bool whole = alarmRecords.size() % kAlarmListRecordSize == 0;
    // With cutAllowed the array may hold fewer records than recordCount, but only whole ones. For
    // recordCount 4, two whole records pass only when cutting is allowed.
    if (cutAllowed ? !whole || alarmRecords.size() > expected : alarmRecords.size() != expected)
        r.fail("recordCount " + std::to_string(recordCount) + " disagrees with alarmRecords of " +
               std::to_string(alarmRecords.size()) + " bytes");
}

// Walks the list with its own reader. Each entry is four byte strings, two i32 values and two
// times. Each time is a size that must be 8, followed by a double.
size_t countUserListEntries(WireReader& outer, const Bytes& userList) {
    WireReader r(userList, "userList");
    size_t entries = 0;
    try {
        while (r.remaining() != 0) {
            for (const char* text : {"principal", "domain", "computer name", "account name"})
                r.bytes(text);
            r.i32("user id");
            r.i32("application type");
            for (const char* time : {"connect time", "last activity"}) {
                if (const uint32_t size = r.u32(time); size != 8)
                    r.fail(std::string(time) + " of " + std::to_string(size) + " bytes, not 8");
                r.f64(time);
            }
            ++entries;
        }
    } catch (const FrameError& e) {
        // An inner error is reported through the outer reader with the 1-based entry number, so
        // the message names the reply.
        outer.fail(std::string("entry ") + std::to_string(entries + 1) + ": " + e.what());
    }
    return entries;
}

void getDataTable::checkReply(WireReader& r, const In& in, const Out& out) {
    // Each row holds one double per measure plus one more. For measureCount 2 that is 24 bytes, so
    // 48 bytes are two rows, and an empty array is zero rows.
    const size_t row = (static_cast<size_t>(in.measureCount) + 1) * sizeof(double);
    if (out.dataArray.size() % row != 0)
        r.fail("dataArray of " + std::to_string(out.dataArray.size()) +
               " bytes is no whole number of rows of " + std::to_string(in.measureCount + 1) +
               " doubles");
}

void getCurrentMeasureValues::checkReply(WireReader& r, const In& in, const Out& out) {
    const size_t expected = static_cast<size_t>(in.measureCount) * sizeof(double);
    // An empty array passes; otherwise it needs exactly one double per measure, so 5 measures need
    // 40 bytes.
    if (!out.dataArray.empty() && out.dataArray.size() != expected)
        r.fail("dataArray of " + std::to_string(out.dataArray.size()) + " bytes for " +
               std::to_string(in.measureCount) + " measures");
}

void getActiveUsers::checkReply(WireReader& r, const In&, const Out& out) {
    const size_t entries = countUserListEntries(r, out.userList);
    // A negative userCount is refused before the cast could turn it into a huge count.
    if (out.userCount < 0 || entries != static_cast<size_t>(out.userCount))
        r.fail("userCount " + std::to_string(out.userCount) + " disagrees with userList of " +
               std::to_string(entries) + " entries");
}

DecodedCall::~DecodedCall() = default;

std::unique_ptr<DecodedCall> decodeRequest(ByteView payload) {
    WireReader r(payload, requestName(payload));
    const uint32_t id = r.u32("dispatch id");
    // An unknown id fails here, before it is used to index kDecoders.
    if (id < kFirstDispatchId || id > kLastDispatchId)
        r.fail("unknown dispatch id " + std::to_string(id));
    return kDecoders[id - kFirstDispatchId](r);
}

LoginRequest::~LoginRequest() {
    // OPENSSL_cleanse wipes the password in a way the compiler may not drop as a dead store.
    OPENSSL_cleanse(password.data(), password.size());
}

// Writes the login id, the user name and the password, in the order decodeLogin reads them.
Bytes encodeLogin(const LoginRequest& login) {
    WireWriter w;
    w.u32(kLoginId);
    w.text(login.userName);
    w.text(login.password);
    return std::move(w).finish();
}

void decodeLogin(ByteView payload, LoginRequest& login) {
    WireReader r(payload, "login");
    // Only a login may come first; an ordinary call's id is refused with its number in the
    // message.
    if (const uint32_t id = r.u32("dispatch id"); id != kLoginId)
        r.fail("a call (dispatch id " + std::to_string(id) + ") before the login");
    login.userName = r.text("userName");
    login.password = r.text("password");
    r.finish();
    // The empty-name check comes after finish, so a frame with trailing bytes fails for those
    // first.
    if (login.userName.empty())
        r.fail("empty user name");
}

Bytes encodeLoginReply(HResult hr, const std::string& message) {
    WireWriter w;
    w.u32(static_cast<uint32_t>(hr));
    w.text(message);
    return std::move(w).finish();
}

HResult decodeLoginReply(ByteView payload, std::string& message) {
    WireReader r(payload, "login reply");
    const uint32_t hr = r.u32("result");
    // Only the two results that invoke ever sends are accepted; anything else fails the reply.
    if (hr != static_cast<uint32_t>(S_OK) && hr != static_cast<uint32_t>(S_FALSE))
        r.fail("result " + std::to_string(hr) + " is neither S_OK nor S_FALSE");
    message = r.text("message");
    r.finish();
    return static_cast<HResult>(hr);
}

}  // namespace ov::rpc::calls
