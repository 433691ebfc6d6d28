/*
 * The page viewer component (libpgxview.so in the program directory) is
 * registered at every start and asked to identify itself: its export
 * "say_hello" is called with 0, a 260-byte buffer and 260, must return 1
 * and leave the identification text (pgxview.h, kHelloText) in the
 * buffer, byte for byte. Only then can topic windows show page documents.
 * The registration is never undone.
 */
#ifndef QVX_SHELL_PAGE_VIEWER_REGISTRATION_H
#define QVX_SHELL_PAGE_VIEWER_REGISTRATION_H

#include <QString>

/* Registers the page viewer of `program_dir`; true when it registered and
 * identified itself. Writes the trace "Reg pgxview ok!" once it registered,
 * whether or not the identification matched. */
bool register_page_viewer(const QString &program_dir);

/* True when say_hello's answer (`result`, and the buffer it filled) is the
 * identification of this program's page viewer. */
bool page_viewer_identified(int result, const char *buffer, int size);

#endif
