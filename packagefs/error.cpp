/*
 * The process-wide error code behind qvx_fs_last_error. The definitions of
 * error.h.
 */
#include "error.h"
#include "qvx_fs.h"

#include <atomic>

namespace qvx::fs {

namespace {
std::atomic<int> g_error{0};
}

void set_error(int code) { g_error.store(code, std::memory_order_relaxed); }
int last_error() { return g_error.load(std::memory_order_relaxed); }

} // namespace qvx::fs

extern "C" QVX_FS_API int qvx_fs_last_error(void) { return qvx::fs::last_error(); }
