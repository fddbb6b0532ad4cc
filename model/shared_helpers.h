#pragma once
// Small helpers several modules share: the folder every file of the service lives in, the
// version words of the programs, and the unit text of a measure type.
#include <cstdint>
#include <string>

// The data folder (see platform/data_folder.h): --data-dir, else ORVANE3_HOME, else the
// folder of the running executable, so a plug-in works beside its host. Ends with "/";
// computed on the first call and the same text afterwards.
std::string module_folder();

// The four 32-bit version words of a module: high = major << 16 | minor, low = patch << 16.
// Every program and plug-in of the system is built with one version, so the module name
// (a program or a plug-in path) only says which one is asked about.
void get_module_version(const char* module, uint32_t& file_version_high, uint32_t& file_version_low,
                        uint32_t& product_version_high, uint32_t& product_version_low);

// The unit shown beside a value of the measure type (UTF-8): 10 "°C"; 11, 15, 21 "%";
// 13 "V"; 14 "A"; 19 "Hz"; 20 "B"; 22 "ms"; any other id an empty text.
std::string unit_name(int32_t measure_type_id);
