#pragma once
// One QCoreApplication for the tests that need an event loop (queued signals, threads).
#include <QCoreApplication>

namespace ov::viewer::testing {

inline QCoreApplication& qtApp() {
    static int argc = 1;
    static char name[] = "viewercore_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

}  // namespace ov::viewer::testing
