#pragma once
// How the viewer has the C library's allocator hand memory back. A chart window's refresh
// builds buffers of megabytes (the answer, the reader's table, the copy for drawing, the
// series) on the GUI thread, a load worker and the pool's threads. With the allocator's
// defaults each thread's arena keeps what such buffers freed, and the threshold above which
// a block is mapped on its own rises with every large block freed, so over hours the freed
// megabytes pile up as resident memory that the program no longer uses.
namespace ov::viewer {

// Blocks of a megabyte and more are mapped on their own and go back to the system when
// freed, whichever thread freed them. The chart window keeps its own table copies for the
// next refresh, so the GUI thread does not pay for fresh pages every time. Called first
// thing in main(), before any thread starts.
void useViewerAllocatorSettings();

}  // namespace ov::viewer
