#pragma once
// The 21 calls as the transport carries them: each one's in- and out-arguments in wire
// order, the checks of counts against their arrays, and how a decoded request reaches
// IOrvane3Srv. Shared by the server, the client, the tests and the fuzz target.
#include <memory>
#include <string>
#include <tuple>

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
// recordCount records of 1120 bytes.
void checkAlarmRecords(WireReader& r, int32_t recordCount, const Bytes& alarmRecords);
// The number of entries of a getActiveUsers list; refuses a list that ends inside an entry.
size_t countUserListEntries(WireReader& r, const Bytes& userList);

// Calls without count checks.
struct Unchecked {
    template <class In>
    static void checkRequest(WireReader&, const In&) {}
    template <class In, class Out>
    static void checkReply(WireReader&, const In&, const Out&) {}
};

struct NoArguments {};

struct GetConfig : Unchecked {
    static constexpr DispatchId id = DispatchId::GetConfig;
    struct In {
        std::string ComputerName;
        int16_t appType = 0;
    };
    struct Out {
        Bytes config;
        Bytes configIcn;
        Bytes configIcnBig;
        int32_t userID = 0;
    };
    static void inFields(auto& in, auto&& f) {
        f("ComputerName", in.ComputerName);
        f("appType", in.appType);
    }
    static void outFields(auto& out, auto&& f) {
        f("config", out.config);
        f("configIcn", out.configIcn);
        f("configIcnBig", out.configIcnBig);
        f("userID", out.userID);
    }
    static HResult invoke(IOrvane3Srv& s, const CallerContext& c, const In& in, Out& out) {
        return s.GetConfig(c, in.ComputerName, in.appType, out.config, out.configIcn,
                           out.configIcnBig, out.userID);
    }
};

struct SetConfig : Unchecked {
    static constexpr DispatchId id = DispatchId::SetConfig;
    struct In {
        Bytes config;
        Bytes configIcn;
        Bytes configIcnBig;
    };
    using Out = NoArguments;
    static void inFields(auto& in, auto&& f) {
        f("config", in.config);
        f("configIcn", in.configIcn);
        f("configIcnBig", in.configIcnBig);
    }
    static void outFields(auto&, auto&&) {}
    static HResult invoke(IOrvane3Srv& s, const CallerContext& c, const In& in, Out&) {
        return s.SetConfig(c, in.config, in.configIcn, in.configIcnBig);
    }
};

struct GetServerState : Unchecked {
    static constexpr DispatchId id = DispatchId::GetServerState;
    using In = NoArguments;
    struct Out {
        uint8_t pVal = 0;
    };
    static void inFields(auto&, auto&&) {}
    static void outFields(auto& out, auto&& f) { f("pVal", out.pVal); }
    static HResult invoke(IOrvane3Srv& s, const CallerContext& c, const In&, Out& out) {
        return s.GetServerState(c, out.pVal);
    }
};

struct Start : Unchecked {
    static constexpr DispatchId id = DispatchId::Start;
    using In = NoArguments;
    using Out = NoArguments;
    static void inFields(auto&, auto&&) {}
    static void outFields(auto&, auto&&) {}
    static HResult invoke(IOrvane3Srv& s, const CallerContext& c, const In&, Out&) {
        return s.Start(c);
    }
};

struct Stop : Unchecked {
    static constexpr DispatchId id = DispatchId::Stop;
    using In = NoArguments;
    using Out = NoArguments;
    static void inFields(auto&, auto&&) {}
    static void outFields(auto&, auto&&) {}
    static HResult invoke(IOrvane3Srv& s, const CallerContext& c, const In&, Out&) {
        return s.Stop(c);
    }
};

struct GetDeviceTypeIDbyHost : Unchecked {
    static constexpr DispatchId id = DispatchId::GetDeviceTypeIDbyHost;
    struct In {
        int32_t userID = 0;
        std::string host;
        std::string community;
    };
    struct Out {
        int16_t deviceTypeID = 0;
        int16_t result = 0;
    };
    static void inFields(auto& in, auto&& f) {
        f("userID", in.userID);
        f("host", in.host);
        f("community", in.community);
    }
    static void outFields(auto& out, auto&& f) {
        f("deviceTypeID", out.deviceTypeID);
        f("result", out.result);
    }
    static HResult invoke(IOrvane3Srv& s, const CallerContext& c, const In& in, Out& out) {
        return s.GetDeviceTypeIDbyHost(c, in.userID, in.host, in.community, out.deviceTypeID,
                                       out.result);
    }
};

struct defineDeviceMeasureAndTrap : Unchecked {
    static constexpr DispatchId id = DispatchId::defineDeviceMeasureAndTrap;
    struct In {
        int32_t userID = 0;
        std::string host;
        std::string community;
        int16_t deviceTypeID = 0;
        uint32_t lastSequence = 0;
    };
    struct Out {
        uint32_t lastSequence = 0;
        Bytes deviceData;
        int16_t result = 0;
    };
    static void inFields(auto& in, auto&& f) {
        f("userID", in.userID);
        f("host", in.host);
        f("community", in.community);
        f("deviceTypeID", in.deviceTypeID);
        f("lastSequence", in.lastSequence);
    }
    static void outFields(auto& out, auto&& f) {
        f("lastSequence", out.lastSequence);
        f("deviceData", out.deviceData);
        f("result", out.result);
    }
    static HResult invoke(IOrvane3Srv& s, const CallerContext& c, const In& in, Out& out) {
        out.lastSequence = in.lastSequence;  // in and out: the method sees the caller's value
        return s.defineDeviceMeasureAndTrap(c, in.userID, in.host, in.community, in.deviceTypeID,
                                            out.lastSequence, out.deviceData, out.result);
    }
};

struct getDataTable {
    static constexpr DispatchId id = DispatchId::getDataTable;
    struct In {
        int32_t userID = 0;
        double startTime = 0;
        double stopTime = 0;
        int16_t intervalType = 0;
        int32_t interval = 0;
        int16_t measureCount = 0;
        Bytes measureArray;
    };
    struct Out {
        Bytes dataArray;
    };
    static void inFields(auto& in, auto&& f) {
        f("userID", in.userID);
        f("startTime", in.startTime);
        f("stopTime", in.stopTime);
        f("intervalType", in.intervalType);
        f("interval", in.interval);
        f("measureCount", in.measureCount);
        f("measureArray", in.measureArray);
    }
    static void outFields(auto& out, auto&& f) { f("dataArray", out.dataArray); }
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

struct getAlarmList : Unchecked {
    static constexpr DispatchId id = DispatchId::getAlarmList;
    struct In {
        int32_t userID = 0;
    };
    struct Out {
        int32_t recordCount = 0;
        Bytes alarmRecords;
    };
    static void inFields(auto& in, auto&& f) { f("userID", in.userID); }
    static void outFields(auto& out, auto&& f) {
        f("recordCount", out.recordCount);
        f("alarmRecords", out.alarmRecords);
    }
    static void checkReply(WireReader& r, const In&, const Out& out) {
        checkAlarmRecords(r, out.recordCount, out.alarmRecords);
    }
    static HResult invoke(IOrvane3Srv& s, const CallerContext& c, const In& in, Out& out) {
        return s.getAlarmList(c, in.userID, out.recordCount, out.alarmRecords);
    }
};

struct getDataTableNext : Unchecked {
    static constexpr DispatchId id = DispatchId::getDataTableNext;
    struct In {
        Bytes dataArray;
        int32_t Start = 0;
        int32_t maxSize = 0;
    };
    using Out = NoArguments;
    static void inFields(auto& in, auto&& f) {
        f("dataArray", in.dataArray);
        f("Start", in.Start);
        f("maxSize", in.maxSize);
    }
    static void outFields(auto&, auto&&) {}
    static HResult invoke(IOrvane3Srv& s, const CallerContext& c, const In& in, Out&) {
        return s.getDataTableNext(c, in.dataArray, in.Start, in.maxSize);
    }
};

struct getDataArray : Unchecked {
    static constexpr DispatchId id = DispatchId::getDataArray;
    struct In {
        double startTime = 0;
        double stopTime = 0;
        int16_t intervalType = 0;
        int32_t interval = 0;
        int16_t measureCount = 0;
        Bytes measureArray;
    };
    struct Out {
        int32_t sizeInByte = 0;
    };
    static void inFields(auto& in, auto&& f) {
        f("startTime", in.startTime);
        f("stopTime", in.stopTime);
        f("intervalType", in.intervalType);
        f("interval", in.interval);
        f("measureCount", in.measureCount);
        f("measureArray", in.measureArray);
    }
    static void outFields(auto& out, auto&& f) { f("sizeInByte", out.sizeInByte); }
    static void checkRequest(WireReader& r, const In& in) {
        checkMeasureArray(r, in.measureCount, in.measureArray);
    }
    static HResult invoke(IOrvane3Srv& s, const CallerContext& c, const In& in, Out& out) {
        return s.getDataArray(c, in.startTime, in.stopTime, in.intervalType, in.interval,
                              in.measureCount, in.measureArray, out.sizeInByte);
    }
};

struct getCurrentMeasureData : Unchecked {
    static constexpr DispatchId id = DispatchId::getCurrentMeasureData;
    struct In {
        int32_t userID = 0;
        int16_t deviceID = 0;
        int16_t measureID = 0;
    };
    struct Out {
        double data = 0;
    };
    static void inFields(auto& in, auto&& f) {
        f("userID", in.userID);
        f("deviceID", in.deviceID);
        f("measureID", in.measureID);
    }
    static void outFields(auto& out, auto&& f) { f("data", out.data); }
    static HResult invoke(IOrvane3Srv& s, const CallerContext& c, const In& in, Out& out) {
        return s.getCurrentMeasureData(c, in.userID, out.data, in.deviceID, in.measureID);
    }
};

struct getActiveAlarmList : Unchecked {
    static constexpr DispatchId id = DispatchId::getActiveAlarmList;
    struct In {
        int32_t userID = 0;
    };
    struct Out {
        int32_t recordCount = 0;
        Bytes alarmRecords;
    };
    static void inFields(auto& in, auto&& f) { f("userID", in.userID); }
    static void outFields(auto& out, auto&& f) {
        f("recordCount", out.recordCount);
        f("alarmRecords", out.alarmRecords);
    }
    static void checkReply(WireReader& r, const In&, const Out& out) {
        checkAlarmRecords(r, out.recordCount, out.alarmRecords);
    }
    static HResult invoke(IOrvane3Srv& s, const CallerContext& c, const In& in, Out& out) {
        return s.getActiveAlarmList(c, in.userID, out.recordCount, out.alarmRecords);
    }
};

struct testAlarm : Unchecked {
    static constexpr DispatchId id = DispatchId::testAlarm;
    struct In {
        Bytes config;
        uint8_t isMail = 0;
        uint8_t isExec = 0;
        uint8_t isICQ = 0;
        uint8_t isSMS = 0;
        uint8_t isSound = 0;
        uint8_t isCall = 0;
        int16_t alarmID = 0;
    };
    struct Out {
        int16_t alarmResultSource = 0;
        int16_t resultCode = 0;
        std::string resultString;
    };
    static void inFields(auto& in, auto&& f) {
        f("config", in.config);
        f("isMail", in.isMail);
        f("isExec", in.isExec);
        f("isICQ", in.isICQ);
        f("isSMS", in.isSMS);
        f("isSound", in.isSound);
        f("isCall", in.isCall);
        f("alarmID", in.alarmID);
    }
    static void outFields(auto& out, auto&& f) {
        f("alarmResultSource", out.alarmResultSource);
        f("resultCode", out.resultCode);
        f("resultString", out.resultString);
    }
    static HResult invoke(IOrvane3Srv& s, const CallerContext& c, const In& in, Out& out) {
        return s.testAlarm(c, in.config, in.isMail, in.isExec, in.isICQ, in.isSMS, in.isSound,
                           in.isCall, in.alarmID, out.alarmResultSource, out.resultCode,
                           out.resultString);
    }
};

struct testStorage : Unchecked {
    static constexpr DispatchId id = DispatchId::testStorage;
    struct In {
        std::string hostName;
        std::string dataBaseName;
        int16_t isWindowsAccount = 0;
        std::string userName;
        std::string password;
    };
    struct Out {
        int32_t resultCode = 0;
        std::string resultText;
    };
    static void inFields(auto& in, auto&& f) {
        f("hostName", in.hostName);
        f("dataBaseName", in.dataBaseName);
        f("isWindowsAccount", in.isWindowsAccount);
        f("userName", in.userName);
        f("password", in.password);
    }
    static void outFields(auto& out, auto&& f) {
        f("resultCode", out.resultCode);
        f("resultText", out.resultText);
    }
    static HResult invoke(IOrvane3Srv& s, const CallerContext& c, const In& in, Out& out) {
        return s.testStorage(c, in.hostName, in.dataBaseName, in.isWindowsAccount, in.userName,
                             in.password, out.resultCode, out.resultText);
    }
};

struct getCurrentMeasureValues {
    static constexpr DispatchId id = DispatchId::getCurrentMeasureValues;
    struct In {
        int32_t userID = 0;
        int16_t measureCount = 0;
        Bytes measureArray;
    };
    struct Out {
        Bytes dataArray;
    };
    static void inFields(auto& in, auto&& f) {
        f("userID", in.userID);
        f("measureCount", in.measureCount);
        f("measureArray", in.measureArray);
    }
    static void outFields(auto& out, auto&& f) { f("dataArray", out.dataArray); }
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

struct setClientInfo : Unchecked {
    static constexpr DispatchId id = DispatchId::setClientInfo;
    struct In {
        std::string ComputerName;
        std::string userName;
        std::string params;
    };
    using Out = NoArguments;
    static void inFields(auto& in, auto&& f) {
        f("ComputerName", in.ComputerName);
        f("userName", in.userName);
        f("params", in.params);
    }
    static void outFields(auto&, auto&&) {}
    static HResult invoke(IOrvane3Srv& s, const CallerContext& c, const In& in, Out&) {
        return s.setClientInfo(c, in.ComputerName, in.userName, in.params);
    }
};

struct getActiveUsers : Unchecked {
    static constexpr DispatchId id = DispatchId::getActiveUsers;
    using In = NoArguments;
    struct Out {
        int16_t userCount = 0;
        Bytes userList;
    };
    static void inFields(auto&, auto&&) {}
    static void outFields(auto& out, auto&& f) {
        f("userCount", out.userCount);
        f("userList", out.userList);
    }
    static void checkReply(WireReader& r, const In&, const Out& out);
    static HResult invoke(IOrvane3Srv& s, const CallerContext& c, const In&, Out& out) {
        return s.getActiveUsers(c, out.userCount, out.userList);
    }
};

struct DisconnectUser : Unchecked {
    static constexpr DispatchId id = DispatchId::DisconnectUser;
    struct In {
        int32_t userID = 0;
    };
    using Out = NoArguments;
    static void inFields(auto& in, auto&& f) { f("userID", in.userID); }
    static void outFields(auto&, auto&&) {}
    static HResult invoke(IOrvane3Srv& s, const CallerContext& c, const In& in, Out&) {
        return s.DisconnectUser(c, in.userID);
    }
};

struct getUserID : Unchecked {
    static constexpr DispatchId id = DispatchId::getUserID;
    using In = NoArguments;
    struct Out {
        int32_t userID = 0;
    };
    static void inFields(auto&, auto&&) {}
    static void outFields(auto& out, auto&& f) { f("userID", out.userID); }
    static HResult invoke(IOrvane3Srv& s, const CallerContext& c, const In&, Out& out) {
        return s.getUserID(c, out.userID);
    }
};

struct getConfigChangeLog : Unchecked {
    static constexpr DispatchId id = DispatchId::getConfigChangeLog;
    using In = NoArguments;
    struct Out {
        Bytes logData;
    };
    static void inFields(auto&, auto&&) {}
    static void outFields(auto& out, auto&& f) { f("logData", out.logData); }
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
