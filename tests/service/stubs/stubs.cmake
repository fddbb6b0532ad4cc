# Stub plug-ins for the service tests, built into sets of folders under the names the service
# loads; each set is one situation (complete log-file or SQL storage, a missing export).
# Included by the service tests' list (a CMakeLists.txt here would be added a second time).
set(OV_STUB_SOURCE_DIR ${CMAKE_CURRENT_LIST_DIR})
set(OV_SERVICE_STUB_DIR ${CMAKE_CURRENT_BINARY_DIR}/stubs)
set(OV_SERVICE_STUBS)
add_library(ov_stub_journal SHARED ${OV_STUB_SOURCE_DIR}/stub_journal.cpp)
target_link_libraries(ov_stub_journal PUBLIC ov_common Threads::Threads)


# ov_service_stub(<set> <file name> <sources...> [DEFINES <defines...>])
function(ov_service_stub set name)
  cmake_parse_arguments(S "" "" "DEFINES" ${ARGN})
  string(REPLACE "." "_" target "stub_${set}_${name}")
  list(TRANSFORM S_UNPARSED_ARGUMENTS PREPEND ${OV_STUB_SOURCE_DIR}/)
  add_library(${target} MODULE ${S_UNPARSED_ARGUMENTS})
  get_filename_component(base ${name} NAME_WE)
  set_target_properties(${target} PROPERTIES PREFIX "" OUTPUT_NAME ${base} SUFFIX ".so"
    LIBRARY_OUTPUT_DIRECTORY ${OV_SERVICE_STUB_DIR}/${set}
    CXX_VISIBILITY_PRESET hidden
    BUILD_RPATH "${OV_OUTPUT_DIR}")
  target_compile_definitions(${target} PRIVATE STUB_LIBRARY_NAME="${set}/${name}" ${S_DEFINES})
  target_link_libraries(${target} PRIVATE ov_common ov_model ov_stub_journal)
  set(OV_SERVICE_STUBS ${OV_SERVICE_STUBS} ${target} PARENT_SCOPE)
endfunction()

foreach(set log order_log)
  ov_service_stub(${set} OVWrtr.so writer_stub.cpp)
  ov_service_stub(${set} OVCfgRdr.so store_stub.cpp)
  ov_service_stub(${set} OVRdr.so engine_stub.cpp)
  ov_service_stub(${set} OVLogReader.so reader_stub.cpp)
endforeach()
ov_service_stub(log OVAlarmer.so alarmer_stub.cpp)
foreach(set sql order_sql)
  ov_service_stub(${set} OVSQL.so writer_stub.cpp store_stub.cpp reader_stub.cpp)
  ov_service_stub(${set} OVRdr.so engine_stub.cpp)
endforeach()
ov_service_stub(no_add_trap OVWrtr.so writer_stub.cpp DEFINES STUB_WITHOUT_ADD_TRAP)
ov_service_stub(no_add_trap OVCfgRdr.so store_stub.cpp)
ov_service_stub(engine_without OVWrtr.so writer_stub.cpp)
ov_service_stub(engine_without OVCfgRdr.so store_stub.cpp)
ov_service_stub(engine_without OVRdr.so engine_stub.cpp
  DEFINES STUB_WITHOUT_MAIN_CONFIG_AND_UNPREPARE)
ov_service_stub(engine_without OVLogReader.so reader_stub.cpp)
# The client calls: a store that keeps what it is given.
ov_service_stub(clients OVWrtr.so writer_stub.cpp)
ov_service_stub(clients OVCfgRdr.so file_store_stub.cpp)
ov_service_stub(clients OVRdr.so engine_stub.cpp DEFINES STUB_CURRENT_ALARMS)
ov_service_stub(clients OVLogReader.so reader_stub.cpp)
# The same with a data reader that journals what it is asked, stored and open alarms a test
# sets and current values that name their pair.
ov_service_stub(clients_reader OVWrtr.so writer_stub.cpp)
ov_service_stub(clients_reader OVCfgRdr.so file_store_stub.cpp)
ov_service_stub(clients_reader OVRdr.so engine_stub.cpp
  DEFINES STUB_CURRENT_ALARMS STUB_CURRENT_VALUES)
ov_service_stub(clients_reader OVLogReader.so reader_stub.cpp DEFINES STUB_RECORDING_READER)
