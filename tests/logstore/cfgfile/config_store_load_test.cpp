// A load of the stored file parses it once: the checksum vouches for the bytes before they
// are parsed, straight into the caller's object. Counted by the allocations a load makes
// against those of one parse of the same bytes, which grow with the configuration.
#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "logstore/cfgfile/config_file_store.h"
#include "logstore/logstore_test_support.h"
#include "model/config.h"
#include "model/config_blob.h"

// The replacements below pair malloc with free, which the compiler cannot see through.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {

std::atomic<bool> counting{false};
std::atomic<size_t> allocations{0};

}  // namespace

void* operator new(std::size_t size) {
    if (counting.load(std::memory_order_relaxed))
        allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace ov::test {
namespace {

// The allocations the call makes.
template <class F>
size_t allocations_of(F&& call) {
    allocations = 0;
    counting = true;
    call();
    counting = false;
    return allocations.load();
}

TEST(ConfigStoreLoad, ParsesTheFileOnce) {
    TempFolder folder{"cfgload"};
    const std::string path = folder.path() + "Orvane.cfg";
    ov::cfgfile::ConfigFileStore store{path};
    qlm_snmp_config saved;
    auto* type =
        saved.add_device_type(std::make_unique<qlm_snmp_device_type>(saved.new_id(), "switch", 0));
    for (int d = 0; d < 100; ++d) {
        auto* device = saved.add_device(std::make_unique<qlm_snmp_device>(
            saved.new_id(), "device " + std::to_string(d), 0, 60, "127.0.0.1", "public"));
        device->link_device_type(type);
        for (int m = 0; m < 20; ++m)
            device->add_measure(
                std::make_unique<qlm_snmp_measure>(saved.new_id(), "measure " + std::to_string(m),
                                                   0, nullptr, snmp_oid{}, 1.0, nullptr, 0.0),
                saved);
    }
    ASSERT_EQ(store.save(saved), 0);
    config_blob written(qlm_snmp_config::initial_blob_capacity);
    ASSERT_EQ(saved.serialize(written), 0);
    const std::vector<uint8_t> bytes = written.written();

    const size_t one_parse = allocations_of([&] {
        qlm_snmp_config config;
        config_blob blob = config_blob::for_reading(bytes);
        ASSERT_EQ(config.deserialize(blob), 0);
    });
    const size_t load = allocations_of([&] {
        qlm_snmp_config config;
        ASSERT_EQ(store.load(config), 0);
        ASSERT_EQ(config.device_count(), 100);
    });
    ASSERT_GT(one_parse, 2000u);
    // A second parse would double it; reading the files and the checksum add a few.
    EXPECT_LT(load, one_parse + one_parse / 4) << "one parse: " << one_parse;
}

}  // namespace
}  // namespace ov::test
