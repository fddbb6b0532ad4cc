// Placeholder translation unit until the first sources of this library land.
namespace ov::viewer {}
