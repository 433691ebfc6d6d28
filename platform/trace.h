/*
 * The debug trace shared by every program of the system.
 *
 * When a listener named "ListWin" runs (the `listwin` tool), each call sends
 * the formatted text (at most 1023 bytes, cut to fit, plus the terminating
 * zero) to it as one message; otherwise a call does nothing. Text that comes
 * from outside must be passed as an argument, never as the format.
 */
#ifndef QVX_PLATFORM_TRACE_H
#define QVX_PLATFORM_TRACE_H

namespace qvx::platform {

/* Name of the trace listener's channel. */
inline constexpr const char *kTraceListener = "ListWin";

/* printf-style trace; returns true when a listener received the text. */
bool fs_trace(const char *format, ...) __attribute__((format(printf, 1, 2)));

} // namespace qvx::platform

#endif
