#pragma once
// The 21 calls as the transport carries them: each one's in- and out-arguments in wire
// order, the checks of counts against their arrays, and how a decoded request reaches
// IOrvane3Srv. Shared by the server, the client, the tests and the fuzz target.
#include <array>
#include <memory>
#include <string>
#include <tuple>
#include <type_traits>

#include "rpc/orvane3_srv.h"
#include "rpc/wire.h"

namespace ov::rpc::calls {

// One field of the wire, by type.
inline void put(WireWriter& w, uint8_t v) {
    w.u8(v);
}
inline void put(WireWriter& w, int16_t v) {
    w.i16(v);
}
inline void put(WireWriter& w, int32_t v) {
    w.i32(v);
}
inline void put(WireWriter& w, uint32_t v) {
    w.u32(v);
}
inline void put(WireWriter& w, double v) {
    w.f64(v);
}
inline void put(WireWriter& w, const std::string& v) {
    w.text(v);
}
inline void put(WireWriter& w, const Bytes& v) {
    w.bytes(v);
}

// The bytes one field takes on the wire.
inline size_t wireSize(uint8_t) {
    return 1;
}
inline size_t wireSize(int16_t) {
    return 2;
}
inline size_t wireSize(int32_t) {
    return 4;
}
inline size_t wireSize(uint32_t) {
    return 4;
}
inline size_t wireSize(double) {
    return 8;
}
inline size_t wireSize(const std::string& v) {
    return 4 + v.size();
}
inline size_t wireSize(const Bytes& v) {
    return 4 + v.size();
}

inline void get(WireReader& r, const char* n, uint8_t& v) {
    v = r.u8(n);
}
inline void get(WireReader& r, const char* n, int16_t& v) {
    v = r.i16(n);
}
inline void get(WireReader& r, const char* n, int32_t& v) {
    v = r.i32(n);
}
inline void get(WireReader& r, const char* n, uint32_t& v) {
    v = r.u32(n);
}
inline void get(WireReader& r, const char* n, double& v) {
    v = r.f64(n);
}
inline void get(WireReader& r, const char* n, std::string& v) {
    v = r.text(n);
}
inline void get(WireReader& r, const char* n, Bytes& v) {
    v = r.bytes(n);
}

// measureCount pairs of 8 bytes, and no other length.
void checkMeasureArray(WireReader& r, int16_t measureCount, const Bytes& measureArray);
// recordCount records of 1120 bytes. `cutAllowed`: the stored list may count more records than the
// answer holds (the newest of a long history); never fewer.
void checkAlarmRecords(WireReader& r, int32_t recordCount, const Bytes& alarmRecords,
                       bool cutAllowed = false);
// The number of entries of a getActiveUsers list; refuses a list that ends inside an entry.
size_t countUserListEntries(WireReader& r, const Bytes& userList);

// Visits the members of a call's In or Out struct in declaration order, which is their wire
// order, each with its name from the struct's `names`. A struct whose `names` count differs
// from its member count does not compile: the structured binding below refuses it.
template <class Arguments, class F>
void forEachArgument(Arguments& args, F& f) {
    constexpr auto& names = std::remove_const_t<Arguments>::names;
    constexpr size_t n = names.size();
    static_assert(n <= 8, "a call with more than 8 arguments in one direction needs a longer list");
    const auto visit = [&](auto&... member) {
        size_t i = 0;
        (f(names[i++], member), ...);
    };
    if constexpr (n == 1) {
        auto& [a1] = args;
        visit(a1);
    } else if constexpr (n == 2) {
        auto& [a1, a2] = args;
        visit(a1, a2);
    } else if constexpr (n == 3) {
        auto& [a1, a2, a3] = args;
        visit(a1, a2, a3);
    } else if constexpr (n == 4) {
        auto& [a1, a2, a3, a4] = args;
        visit(a1, a2, a3, a4);
    } else if constexpr (n == 5) {
        auto& [a1, a2, a3, a4, a5] = args;
        visit(a1, a2, a3, a4, a5);
    } else if constexpr (n == 6) {
        auto& [a1, a2, a3, a4, a5, a6] = args;
        visit(a1, a2, a3, a4, a5, a6);
    } else if constexpr (n == 7) {
        auto& [a1, a2, a3, a4, a5, a6, a7] = args;
        visit(a1, a2, a3, a4, a5, a6, a7);
    } else if constexpr (n == 8) {
        auto& [a1, a2, a3, a4, a5, a6, a7, a8] = args;
        visit(a1, a2, a3, a4, a5, a6, a7, a8);
    }
}

// What every call shares: its dispatch id, the walk over its arguments, and no count checks
// unless it declares its own. Each call declares In and Out (one direction's arguments in
// wire order, with their names for messages) and invoke(), which hands them to the interface
// method in that method's own order.
template <DispatchId Id>
struct Method {
    static constexpr DispatchId id = Id;
    static void inFields(auto& in, auto&& f) { forEachArgument(in, f); }
    static void outFields(auto& out, auto&& f) { forEachArgument(out, f); }
    template <class In>
    static void checkRequest(WireReader&, const In&) {}
    template <class In, class Out>
    static void checkReply(WireReader&, const In&, const Out&) {}
};

struct NoArguments {
    static constexpr std::array<const char*, 0> names{};
};

struct GetConfig : Method<DispatchId::GetConfig> {
    struct In {
        std::string ComputerName;
        int16_t appType = 0;
        static constexpr std::array names{"ComputerName", "appType"};
    };
    struct Out {
        Bytes config;
        Bytes configIcn;
        Bytes configIcnBig;
        int32_t userID = 0;
        static constexpr std::array names{"config", "configIcn", "configIcnBig", "userID"};
    };
    static HResult invoke(IOrvane3Srv& s, const CallerContext& c, const In& in, Out& out) {
        return s.GetConfig(c, in.ComputerName, in.appType, out.config, out.configIcn,
                           out.configIcnBig, out.userID);
    }
};

struct SetConfig : Method<DispatchId::SetConfig> {
    struct In {
        Bytes config;
        Bytes configIcn;
        Bytes configIcnBig;
        static constexpr std::array names{"config", "configIcn", "configIcnBig"};
    };
    using Out = NoArguments;
    static HResult invoke(IOrvane3Srv& s, const CallerContext& c, const In& in, Out&) {
        return s.SetConfig(c, in.config, in.configIcn, in.configIcnBig);
    }
};

struct GetServerState : Method<DispatchId::GetServerState> {
    using In = NoArguments;
    struct Out {
        uint8_t pVal = 0;
        static constexpr std::array names{"pVal"};
    };
    static HResult invoke(IOrvane3Srv& s, const CallerContext& c, const In&, Out& out) {
        return s.GetServerState(c, out.pVal);
    }
};

struct Start : Method<DispatchId::Start> {
    using In = NoArguments;
    using Out = NoArguments;
    static HResult invoke(IOrvane3Srv& s, const CallerContext& c, const In&, Out&) {
        return s.Start(c);
    }
};

struct Stop : Method<DispatchId::Stop> {
    using In = NoArguments;
    using Out = NoArguments;
    static HResult invoke(IOrvane3Srv& s, const CallerContext& c, const In&, Out&) {
        return s.Stop(c);
    }
};

struct GetDeviceTypeIDbyHost : Method<DispatchId::GetDeviceTypeIDbyHost> {
    struct In {
        int32_t userID = 0;
        std::string host;
        std::string community;
        static constexpr std::array names{"userID", "host", "community"};
    };
    struct Out {
        int16_t deviceTypeID = 0;
        int16_t result = 0;
        static constexpr std::array names{"deviceTypeID", "result"};
    };
    static HResult invoke(IOrvane3Srv& s, const CallerContext& c, const In& in, Out& out) {
        return s.GetDeviceTypeIDbyHost(c, in.userID, in.host, in.community, out.deviceTypeID,
                                       out.result);
    }
};

struct defineDeviceMeasureAndTrap : Method<DispatchId::defineDeviceMeasureAndTrap> {
    struct In {
        int32_t userID = 0;
        std::string host;
        std::string community;
        int16_t deviceTypeID = 0;
        uint32_t lastSequence = 0;
        static constexpr std::array names{"userID", "host", "community", "deviceTypeID",
                                          "lastSequence"};
    };
    struct Out {
        uint32_t lastSequence = 0;
        Bytes deviceData;
        int16_t result = 0;
        static constexpr std::array names{"lastSequence", "deviceData", "result"};
    };
    static HResult invoke(IOrvane3Srv& s, const CallerContext& c, const In& in, Out& out) {
        out.lastSequence = in.lastSequence;  // in and out: the method sees the caller's value
        return s.defineDeviceMeasureAndTrap(c, in.userID, in.host, in.community, in.deviceTypeID,
                                            out.lastSequence, out.deviceData, out.result);
    }
};

struct getDataTable : Method<DispatchId::getDataTable> {
    struct In {
        int32_t userID = 0;
        double startTime = 0;
        double stopTime = 0;
        int16_t intervalType = 0;
        int32_t interval = 0;
        int16_t measureCount = 0;
        Bytes measureArray;
        static constexpr std::array names{"userID",   "startTime",    "stopTime",    "intervalType",
                                          "interval", "measureCount", "measureArray"};
    };
    struct Out {
        Bytes dataArray;
        static constexpr std::array names{"dataArray"};
    };
    static void checkRequest(WireReader& r, const In& in) {
        checkMeasureArray(r, in.measureCount, in.measureArray);
    }
    // Rows of the time column and one column per measure.
    static void checkReply(WireReader& r, const In& in, const Out& out);
    static HResult invoke(IOrvane3Srv& s, const CallerContext& c, const In& in, Out& out) {
        return s.getDataTable(c, in.userID, in.startTime, in.stopTime, in.intervalType, in.interval,
                              in.measureCount, in.measureArray, out.dataArray);
    }
};

// getAlarmList and getActiveAlarmList take and answer the same: the caller, and its records.
template <DispatchId Id>
struct AlarmListMethod : Method<Id> {
    struct In {
        int32_t userID = 0;
        static constexpr std::array names{"userID"};
    };
    struct Out {
        int32_t recordCount = 0;
        Bytes alarmRecords;
        static constexpr std::array names{"recordCount", "alarmRecords"};
    };
    static void checkReply(WireReader& r, const In&, const Out& out) {
        checkAlarmRecords(r, out.recordCount, out.alarmRecords, Id == DispatchId::getAlarmList);
    }
};

struct getAlarmList : AlarmListMethod<DispatchId::getAlarmList> {
    static HResult invoke(IOrvane3Srv& s, const CallerContext& c, const In& in, Out& out) {
        return s.getAlarmList(c, in.userID, out.recordCount, out.alarmRecords);
    }
};

struct getDataTableNext : Method<DispatchId::getDataTableNext> {
    struct In {
        Bytes dataArray;
        int32_t Start = 0;
        int32_t maxSize = 0;
        static constexpr std::array names{"dataArray", "Start", "maxSize"};
    };
    using Out = NoArguments;
    static HResult invoke(IOrvane3Srv& s, const CallerContext& c, const In& in, Out&) {
        return s.getDataTableNext(c, in.dataArray, in.Start, in.maxSize);
    }
};

struct getDataArray : Method<DispatchId::getDataArray> {
    struct In {
        double startTime = 0;
        double stopTime = 0;
        int16_t intervalType = 0;
        int32_t interval = 0;
        int16_t measureCount = 0;
        Bytes measureArray;
        static constexpr std::array names{"startTime", "stopTime",     "intervalType",
                                          "interval",  "measureCount", "measureArray"};
    };
    struct Out {
        int32_t sizeInByte = 0;
        static constexpr std::array names{"sizeInByte"};
    };
    static void checkRequest(WireReader& r, const In& in) {
        checkMeasureArray(r, in.measureCount, in.measureArray);
    }
    static HResult invoke(IOrvane3Srv& s, const CallerContext& c, const In& in, Out& out) {
        return s.getDataArray(c, in.startTime, in.stopTime, in.intervalType, in.interval,
                              in.measureCount, in.measureArray, out.sizeInByte);
    }
};

struct getCurrentMeasureData : Method<DispatchId::getCurrentMeasureData> {
    struct In {
        int32_t userID = 0;
        int16_t deviceID = 0;
        int16_t measureID = 0;
        static constexpr std::array names{"userID", "deviceID", "measureID"};
    };
    struct Out {
        double data = 0;
        static constexpr std::array names{"data"};
    };
    static HResult invoke(IOrvane3Srv& s, const CallerContext& c, const In& in, Out& out) {
        return s.getCurrentMeasureData(c, in.userID, out.data, in.deviceID, in.measureID);
    }
};

struct getActiveAlarmList : AlarmListMethod<DispatchId::getActiveAlarmList> {
    static HResult invoke(IOrvane3Srv& s, const CallerContext& c, const In& in, Out& out) {
        return s.getActiveAlarmList(c, in.userID, out.recordCount, out.alarmRecords);
    }
};

struct testAlarm : Method<DispatchId::testAlarm> {
    struct In {
        Bytes config;
        uint8_t isMail = 0;
        uint8_t isExec = 0;
        uint8_t isICQ = 0;
        uint8_t isSMS = 0;
        uint8_t isSound = 0;
        uint8_t isCall = 0;
        int16_t alarmID = 0;
        static constexpr std::array names{"config", "isMail",  "isExec", "isICQ",
                                          "isSMS",  "isSound", "isCall", "alarmID"};
    };
    struct Out {
        int16_t alarmResultSource = 0;
        int16_t resultCode = 0;
        std::string resultString;
        static constexpr std::array names{"alarmResultSource", "resultCode", "resultString"};
    };
    static HResult invoke(IOrvane3Srv& s, const CallerContext& c, const In& in, Out& out) {
        return s.testAlarm(c, in.config, in.isMail, in.isExec, in.isICQ, in.isSMS, in.isSound,
                           in.isCall, in.alarmID, out.alarmResultSource, out.resultCode,
                           out.resultString);
    }
};

struct testStorage : Method<DispatchId::testStorage> {
    struct In {
        std::string hostName;
        std::string dataBaseName;
        int16_t isWindowsAccount = 0;
        std::string userName;
        std::string password;
        static constexpr std::array names{"hostName", "dataBaseName", "isWindowsAccount",
                                          "userName", "password"};
    };
    struct Out {
        int32_t resultCode = 0;
        std::string resultText;
        static constexpr std::array names{"resultCode", "resultText"};
    };
    static HResult invoke(IOrvane3Srv& s, const CallerContext& c, const In& in, Out& out) {
        return s.testStorage(c, in.hostName, in.dataBaseName, in.isWindowsAccount, in.userName,
                             in.password, out.resultCode, out.resultText);
    }
};

struct getCurrentMeasureValues : Method<DispatchId::getCurrentMeasureValues> {
    struct In {
        int32_t userID = 0;
        int16_t measureCount = 0;
        Bytes measureArray;
        static constexpr std::array names{"userID", "measureCount", "measureArray"};
    };
    struct Out {
        Bytes dataArray;
        static constexpr std::array names{"dataArray"};
    };
    static void checkRequest(WireReader& r, const In& in) {
        checkMeasureArray(r, in.measureCount, in.measureArray);
    }
    // One double per pair, or nothing when the service answered an unknown caller.
    static void checkReply(WireReader& r, const In& in, const Out& out);
    static HResult invoke(IOrvane3Srv& s, const CallerContext& c, const In& in, Out& out) {
        return s.getCurrentMeasureValues(c, in.userID, in.measureCount, in.measureArray,
                                         out.dataArray);
    }
};

struct setClientInfo : Method<DispatchId::setClientInfo> {
    struct In {
        std::string ComputerName;
        std::string userName;
        std::string params;
        static constexpr std::array names{"ComputerName", "userName", "params"};
    };
    using Out = NoArguments;
    static HResult invoke(IOrvane3Srv& s, const CallerContext& c, const In& in, Out&) {
        return s.setClientInfo(c, in.ComputerName, in.userName, in.params);
    }
};

struct getActiveUsers : Method<DispatchId::getActiveUsers> {
    using In = NoArguments;
    struct Out {
        int16_t userCount = 0;
        Bytes userList;
        static constexpr std::array names{"userCount", "userList"};
    };
    static void checkReply(WireReader& r, const In&, const Out& out);
    static HResult invoke(IOrvane3Srv& s, const CallerContext& c, const In&, Out& out) {
        return s.getActiveUsers(c, out.userCount, out.userList);
    }
};

struct DisconnectUser : Method<DispatchId::DisconnectUser> {
    struct In {
        int32_t userID = 0;
        static constexpr std::array names{"userID"};
    };
    using Out = NoArguments;
    static HResult invoke(IOrvane3Srv& s, const CallerContext& c, const In& in, Out&) {
        return s.DisconnectUser(c, in.userID);
    }
};

struct getUserID : Method<DispatchId::getUserID> {
    using In = NoArguments;
    struct Out {
        int32_t userID = 0;
        static constexpr std::array names{"userID"};
    };
    static HResult invoke(IOrvane3Srv& s, const CallerContext& c, const In&, Out& out) {
        return s.getUserID(c, out.userID);
    }
};

struct getConfigChangeLog : Method<DispatchId::getConfigChangeLog> {
    using In = NoArguments;
    struct Out {
        Bytes logData;
        static constexpr std::array names{"logData"};
    };
    static HResult invoke(IOrvane3Srv& s, const CallerContext& c, const In&, Out& out) {
        return s.getConfigChangeLog(c, out.logData);
    }
};

// Every call, in dispatch-id order.
using AllCalls =
    std::tuple<GetConfig, SetConfig, GetServerState, Start, Stop, GetDeviceTypeIDbyHost,
               defineDeviceMeasureAndTrap, getDataTable, getAlarmList, getDataTableNext,
               getDataArray, getCurrentMeasureData, getActiveAlarmList, testAlarm, testStorage,
               getCurrentMeasureValues, setClientInfo, getActiveUsers, DisconnectUser, getUserID,
               getConfigChangeLog>;

// The request frame of a call.
template <class Call>
Bytes encodeRequest(const typename Call::In& in) {
    size_t size = 4;
    Call::inFields(in, [&](const char*, const auto& v) { size += wireSize(v); });
    WireWriter w;
    w.reserve(size);
    w.u32(static_cast<uint32_t>(Call::id));
    Call::inFields(in, [&](const char*, const auto& v) { put(w, v); });
    return std::move(w).finish();
}

// The reply frame of a call.
template <class Call>
Bytes encodeReply(HResult hr, const typename Call::Out& out) {
    size_t size = 4;
    Call::outFields(out, [&](const char*, const auto& v) { size += wireSize(v); });
    WireWriter w;
    w.reserve(size);
    w.u32(static_cast<uint32_t>(hr));
    Call::outFields(out, [&](const char*, const auto& v) { put(w, v); });
    return std::move(w).finish();
}

// Reads a reply payload into out; `in` is the request it answers (for the count checks).
// Throws FrameError for a result other than S_OK and S_FALSE, a short payload, bytes after
// the last argument or a count that disagrees with its array.
template <class Call>
HResult decodeReply(ByteView payload, const typename Call::In& in, typename Call::Out& out) {
    WireReader r(payload, std::string("reply of ") + methodName(static_cast<uint32_t>(Call::id)));
    const uint32_t hr = r.u32("result");
    if (hr != static_cast<uint32_t>(S_OK) && hr != static_cast<uint32_t>(S_FALSE))
        r.fail("result " + std::to_string(hr) + " is neither S_OK nor S_FALSE");
    Call::outFields(out, [&](const char* name, auto& v) { get(r, name, v); });
    r.finish();
    Call::checkReply(r, in, out);
    return static_cast<HResult>(hr);
}

// A request decoded on an I/O thread, waiting to run on the executor.
class DecodedCall {
  public:
    virtual ~DecodedCall();
    virtual DispatchId id() const = 0;
    const char* name() const { return methodName(static_cast<uint32_t>(id())); }
    // Runs the call and answers its reply frame.
    virtual Bytes invoke(IOrvane3Srv& service, const CallerContext& caller) = 0;
    // The reply of a call that could not run: S_FALSE and empty out-arguments.
    virtual Bytes failedReply() const = 0;
};

// Decodes a request payload. Throws FrameError for an unknown dispatch id, a short payload,
// bytes after the last argument or a count that disagrees with its array.
std::unique_ptr<DecodedCall> decodeRequest(ByteView payload);

// The first frame of a remote connection: the account and its password, checked before any
// call is taken. Its id is outside the methods' range.
inline constexpr uint32_t kLoginId = 0;

struct LoginRequest {
    std::string userName;
    std::string password;
    LoginRequest() = default;
    LoginRequest(std::string user, std::string pass)
        : userName(std::move(user)), password(std::move(pass)) {}
    LoginRequest(const LoginRequest&) = delete;
    LoginRequest& operator=(const LoginRequest&) = delete;
    // Overwrites the password, so it lingers in no freed memory.
    ~LoginRequest();
};

Bytes encodeLogin(const LoginRequest& login);
// Throws FrameError when the payload is no login frame.
void decodeLogin(ByteView payload, LoginRequest& login);
// S_OK with an empty message, or S_FALSE with the reason the login was refused.
Bytes encodeLoginReply(HResult hr, const std::string& message);
HResult decodeLoginReply(ByteView payload, std::string& message);

}  // namespace ov::rpc::calls
