#pragma once
// Records the load of a stub library once per process, however many of its sources include
// this (an inline variable is initialised once per library).
#include <string>

#include "stub_journal.h"

#define STUB_EXPORT extern "C" __attribute__((visibility("default")))

[[maybe_unused]] inline const bool stub_load_recorded = [] {
    stub_record(std::string("load ") + STUB_LIBRARY_NAME);
    return true;
}();
