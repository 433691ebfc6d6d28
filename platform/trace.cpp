/*
 * The debug trace shared by every program of the system. The definitions of
 * trace.h.
 */
#include "trace.h"
#include "local_dgram.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace qvx::platform {

bool fs_trace(const char *format, ...)
{
    if (!dgram_listening(kTraceListener))
        return false; /* no listener: format nothing */
    char text[1024];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (n < 0)
        return false;
    std::size_t len = std::strlen(text);
    return dgram_send(kTraceListener, text, len + 1);
}

} // namespace qvx::platform
