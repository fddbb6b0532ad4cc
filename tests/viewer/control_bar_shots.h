#pragma once
#include <QString>

// The control bar with each of its groups open, over the fake service with a configuration of
// long Cyrillic names: the settings form, the measure form with and without an active window,
// the device list filled, filtered and empty. Returns the number of pictures not written.
int saveControlBarShots(const QString& folder);
