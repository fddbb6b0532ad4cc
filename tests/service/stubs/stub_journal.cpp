/*
 * Keeps one journal per process under a single mutex: the recorded lines, the answer set for each
 * export, and two wait flags (the gate and the held stop) that share one condition variable. Stub
 * exports call stub_record and stub_result, and the gate or stop pass where a test may hold them.
 * A test first closes the gate or holds the stop, can wait with stub_gate_wait_for_caller until an
 * export is at the gate, and then opens or lets go, which wakes every waiter.
 */
#include "stub_journal.h"

#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <list>
#include <map>
#include <mutex>

namespace {
struct Journal {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> lines;
    // Maps each export name to its result and a pointer into messages.
    std::map<std::string, std::pair<int32_t, const char*>> results;
    // Entries are never removed, not even by stub_reset_results, so a pointer already handed to a
    // caller stays valid.
    std::list<std::string> messages;  // stable storage for the answered texts
    bool gate_closed = false;
    // How many exports are waiting at the gate right now.
    int waiting = 0;
    bool stop_held = false;
};
Journal& journal() {
    static Journal* j = new Journal;  // never destroyed: stubs may record at exit
    return *j;
}
}  // namespace

void stub_record(const std::string& line) {
    auto& j = journal();
    std::lock_guard lock(j.mutex);
    j.lines.push_back(line);
    // The file is opened and appended to on each line, so another process can read everything
    // recorded so far.
    if (const char* path = std::getenv("OV_STUB_JOURNAL")) {
        std::ofstream out(path, std::ios::app);
        out << line << "\n";
    }
}

std::vector<std::string> stub_journal() {
    auto& j = journal();
    std::lock_guard lock(j.mutex);
    return j.lines;
}

void stub_journal_clear() {
    auto& j = journal();
    std::lock_guard lock(j.mutex);
    j.lines.clear();
}

void stub_set_result(const std::string& export_name, int32_t result, const std::string& message) {
    auto& j = journal();
    std::lock_guard lock(j.mutex);
    j.messages.push_back(message);
    // Setting the same export again replaces its answer; the earlier text stays stored.
    j.results[export_name] = {result, j.messages.back().c_str()};
}

int32_t stub_result(const std::string& export_name, const char** message) {
    auto& j = journal();
    std::lock_guard lock(j.mutex);
    auto it = j.results.find(export_name);
    *message = it == j.results.end() ? "OK" : it->second.second;
    return it == j.results.end() ? 0 : it->second.first;
}

void stub_reset_results() {
    auto& j = journal();
    std::lock_guard lock(j.mutex);
    j.results.clear();
}

void stub_gate_close() {
    auto& j = journal();
    std::lock_guard lock(j.mutex);
    j.gate_closed = true;
}

void stub_gate_open() {
    auto& j = journal();
    {
        std::lock_guard lock(j.mutex);
        j.gate_closed = false;
    }
    j.changed.notify_all();
}

void stub_gate_pass() {
    auto& j = journal();
    std::unique_lock lock(j.mutex);
    ++j.waiting;
    // Notifies before waiting so that stub_gate_wait_for_caller wakes up; with the gate open the
    // export passes at once.
    j.changed.notify_all();
    j.changed.wait(lock, [&] { return !j.gate_closed; });
    --j.waiting;
}

void stub_gate_wait_for_caller() {
    auto& j = journal();
    std::unique_lock lock(j.mutex);
    // Sees a caller only while that caller is counted, so the gate must be closed first or a
    // caller may pass unseen and this wait never ends.
    j.changed.wait(lock, [&] { return j.waiting > 0; });
}

void stub_stop_hold() {
    auto& j = journal();
    std::lock_guard lock(j.mutex);
    j.stop_held = true;
}

void stub_stop_let_go() {
    auto& j = journal();
    {
        std::lock_guard lock(j.mutex);
        j.stop_held = false;
    }
    j.changed.notify_all();
}

void stub_stop_pass() {
    auto& j = journal();
    std::unique_lock lock(j.mutex);
    // Returns at once unless a test holds stops.
    j.changed.wait(lock, [&] { return !j.stop_held; });
}
