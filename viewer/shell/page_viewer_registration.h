/*
 * The page viewer component (libpgxview.so in the program directory) is
 * registered at every start and asked to identify itself: its export
 * "say_hello" is called with 0, a 260-byte buffer and 260, must return 1
 * and leave kPageViewerHello in the buffer. Only then can topic windows
 * show page documents. The registration is never undone.
 */
#ifndef QVX_SHELL_PAGE_VIEWER_REGISTRATION_H
#define QVX_SHELL_PAGE_VIEWER_REGISTRATION_H

#include <QString>

/* The identification text shared by the viewer and the page viewer. */
inline constexpr char kPageViewerHello[] = "Orkan-VX page viewer pgxview 1";
inline constexpr char kPageViewerLibrary[] = "libpgxview.so";

/* Registers the page viewer of `program_dir`; true when it registered and
 * identified itself. Writes the trace "Reg pgxview ok!" once it registered. */
bool register_page_viewer(const QString &program_dir);

#endif
