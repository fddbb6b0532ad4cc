#pragma once
// The writer exports that the storage plug-ins share (the log-file writer and the SQL writer
// export the same functions over one process-wide writer each). The writer is made by the
// first export that needs it. Each export holds the lock shared while it uses the writer,
// so the queueing exports and dllfExecute run side by side; making and destroying the
// writer hold it exclusively, so no export uses a writer being destroyed. No exception
// leaves: a failure is reported by the plug-in and answered with -1.
//
// A plug-in makes one WriterExports<Plug> object and defines its exports with
// OV_WRITER_EXPORTS below; dllfAddTrap, which the plug-ins answer differently, is its own.
//
// Plug says what differs between the plug-ins:
//   using Writer = ...;   // qlm_snmp_writer or a writer derived from it
//   static std::unique_ptr<Writer> make();
//   static int32_t prepare(Writer&, const qlm_snmp_config&);
//   static int32_t write_out(Writer&);       // writes what is queued before the writer goes
//   static size_t waiting(const Writer&);    // the items it still holds after write_out
//   static void report_failure(const char* cause);     // an export threw; null: no cause
//   // Keeps the items write_out left where the plug-in can, and says where: true when they
//   // are kept outside the writer (it may go), false when the writer holds them itself.
//   static bool keep(Writer&, size_t waiting);
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>

class qlm_snmp_config;
class qlm_snmp_alarm_record;
struct snmp_value;

namespace ov::logstore {

template <class Plug>
class WriterExports {
  public:
    using Writer = typename Plug::Writer;

    // fn's result on the writer, made first when there is none; -1 when anything threw.
    template <class Fn>
    int32_t with_writer(Fn&& fn) {
        try {
            while (true) {
                {
                    std::shared_lock lock(m_mutex);
                    if (m_writer)
                        return fn(*m_writer);
                }
                std::unique_lock lock(m_mutex);
                if (!m_writer)
                    m_writer = Plug::make();
            }
        } catch (const std::exception& e) {
            Plug::report_failure(e.what());
        } catch (...) {
            Plug::report_failure(nullptr);
        }
        return -1;
    }

    // dllfPrepareWriter: 0 for a null configuration.
    int32_t prepare(qlm_snmp_config* config) {
        if (config == nullptr)
            return 0;
        return with_writer([config](Writer& writer) { return Plug::prepare(writer, *config); });
    }

    // dllfUnPrepareWriter: writes what is queued and destroys the writer. Items that cannot
    // be written are kept where the plug-in keeps them (reported); a writer that holds them
    // itself stays for the next run.
    int32_t unprepare() {
        try {
            std::unique_lock lock(m_mutex);
            if (!m_writer)
                return 0;
            const int rc = Plug::write_out(*m_writer);
            const size_t waiting = Plug::waiting(*m_writer);
            if (waiting == 0) {
                m_writer.reset();
                return 0;
            }
            if (Plug::keep(*m_writer, waiting))
                m_writer.reset();
            return rc != 0 ? rc : -1;
        } catch (...) {
            return -1;
        }
    }

    int32_t add_data(int64_t time, int32_t device_id, int32_t count, const snmp_value* values,
                     const int32_t* measure_ids) {
        return with_writer([&](Writer& writer) {
            return writer.add_data(time, device_id, count, values, measure_ids);
        });
    }

    int32_t add_alarm(qlm_snmp_alarm_record* record) {
        return with_writer([record](Writer& writer) { return writer.add_alarm(record); });
    }

    int32_t release_alarm(qlm_snmp_alarm_record* record) {
        return with_writer([record](Writer& writer) { return writer.release_alarm(record); });
    }

    int32_t execute() {
        return with_writer([](Writer& writer) { return writer.execute(); });
    }

  private:
    std::shared_mutex m_mutex;
    std::unique_ptr<Writer> m_writer;  // guarded by m_mutex
};

}  // namespace ov::logstore

// The writer exports that hand over to the shared object, defined once for both plug-ins
// (extern "C" functions cannot be templates). api: the plug-in's export attribute, whose
// header declares the exports; exports: its WriterExports object. Used inside extern "C".
#define OV_WRITER_EXPORTS(api, exports)                                                           \
    api int32_t dllfPrepareWriter(qlm_snmp_config* config) {                                      \
        return exports.prepare(config);                                                           \
    }                                                                                             \
    api int32_t dllfUnPrepareWriter(void* /*unused*/) {                                           \
        return exports.unprepare();                                                               \
    }                                                                                             \
    api int32_t dllfAddData(int64_t time, int32_t /*reserved*/, int32_t device_id, int32_t count, \
                            const snmp_value* values, const int32_t* measure_ids) {               \
        return exports.add_data(time, device_id, count, values, measure_ids);                     \
    }                                                                                             \
    api int32_t dllfAddAlarm(qlm_snmp_alarm_record* record) {                                     \
        return exports.add_alarm(record);                                                         \
    }                                                                                             \
    api int32_t dllfReleaseAlarm(qlm_snmp_alarm_record* record) {                                 \
        return exports.release_alarm(record);                                                     \
    }                                                                                             \
    api int32_t dllfExecute(void) {                                                               \
        return exports.execute();                                                                 \
    }
