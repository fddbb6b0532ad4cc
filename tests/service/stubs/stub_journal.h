#pragma once
// What the stub plug-ins were asked to do, in order, for the service tests. Lines also go to
// the file named by OV_STUB_JOURNAL, so a test can read what a service process did.
#include <cstdint>
#include <string>
#include <vector>

#define STUB_JOURNAL_API __attribute__((visibility("default")))

STUB_JOURNAL_API void stub_record(const std::string& line);
STUB_JOURNAL_API std::vector<std::string> stub_journal();
STUB_JOURNAL_API void stub_journal_clear();

// The result and message a notification export answers next (default 0 and "OK").
STUB_JOURNAL_API void stub_set_result(const std::string& export_name, int32_t result,
                                      const std::string& message);
STUB_JOURNAL_API int32_t stub_result(const std::string& export_name, const char** message);
STUB_JOURNAL_API void stub_reset_results();

// A closed gate holds a notification export until it opens.
STUB_JOURNAL_API void stub_gate_close();
STUB_JOURNAL_API void stub_gate_open();
STUB_JOURNAL_API void stub_gate_pass();
// Waits until an export waits at the closed gate.
STUB_JOURNAL_API void stub_gate_wait_for_caller();

// A held stop keeps the engine's Stop from returning until it is let go, so a run stays
// active, however quickly its thread is scheduled, for as long as a test needs it.
STUB_JOURNAL_API void stub_stop_hold();
STUB_JOURNAL_API void stub_stop_let_go();
// Called by the engine's Stop: returns once no stop is held.
STUB_JOURNAL_API void stub_stop_pass();
