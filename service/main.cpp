// Orvane3Server: the monitoring service.
#include "platform/data_folder.h"
#include "service/service_process.h"

int main(int argc, char** argv) {
    // The service process gets the argument count left after the data-folder option is taken.
    argc = ov::platform::take_data_dir_option(argc, argv);
    return ov::service::run_service_process(argc, argv);
}
