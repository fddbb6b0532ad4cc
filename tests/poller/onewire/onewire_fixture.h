#pragma once
// A bus on the emulator, with echo limits wide enough for a loaded test machine and a short
// conversion.
#include <gtest/gtest.h>

#include "fakes/onewire/onewire_emulator.h"
#include "poller/onewire/bus.h"

namespace ov::onewire {

inline BusTimings test_timings() {
    BusTimings t;
    t.reset_answer = std::chrono::milliseconds(500);
    t.byte_limit = std::chrono::milliseconds(1000);
    t.slot_answer = std::chrono::milliseconds(500);
    t.conversion = std::chrono::milliseconds(5);
    return t;
}

class OneWireBusTest : public ::testing::Test {
protected:
    void TearDown() override {
        // Whatever the test did, the bus code must have kept to the line speeds.
        if (m_expect_clean_protocol) {
            EXPECT_EQ(m_emulator.protocol_errors(), std::vector<std::string>());
        }
    }

    fakes::OneWireEmulator m_emulator;
    OneWireBus m_bus{m_emulator.device_path(), test_timings()};
    bool m_expect_clean_protocol = true;
};

}  // namespace ov::onewire
