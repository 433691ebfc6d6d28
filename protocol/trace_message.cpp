/*
 * The handler's diagnostic messages (trace_message, qvfs_url.h): formatted
 * into 1024 bytes and sent to the diagnostic mailslot when someone listens.
 */
#include "linkbridge.h"
#include "qvfs_url.h"

#include <mailslot.h>

#include <cstdarg>
#include <cstdio>

namespace qvx::linkbridge {

void trace_message(const char *format, ...)
{
    char text[1024];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (n < 0 || n >= static_cast<int>(sizeof text))
        return;
    platform::mailslot_send(kDiagnosticMailslot, text, static_cast<std::size_t>(n) + 1);
}

} // namespace qvx::linkbridge
