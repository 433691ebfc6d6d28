/*
 * pgxdll.h - the public interface of the page renderer libpgxdll.so.
 *
 * The renderer opens a PDF page document and shows it in a child widget of
 * its own that draws the pages and handles its own keyboard and mouse. The
 * page-document control loads "libpgxdll.so" from its own directory and
 * looks the nine calls below up by name (dlsym); nothing else is needed.
 *
 * Conventions
 *  - Plain C functions exported under these undecorated names. No C++
 *    exception ever leaves a call.
 *  - A view handle (pgx_view) is an opaque pointer from pgx_new_view. Every
 *    call accepts a null view handle and then does nothing and answers 0
 *    (winopen still gives a widget: one that says the document could not be
 *    opened).
 *  - A window handle is a QWidget* passed as void*. Every call, and every
 *    widget, belongs to the thread of the QApplication (the GUI thread); the
 *    renderer draws pages on worker threads of its own and never makes the
 *    GUI thread wait for a page.
 *  - Page numbers count from 1.
 */
#ifndef QVX_RENDERER_PGXDLL_H
#define QVX_RENDERER_PGXDLL_H

#ifdef __cplusplus
extern "C" {
#endif

#define PGX_API __attribute__((visibility("default")))

/* The file name the control loads from its own directory. */
#define PGX_LIBRARY_NAME "libpgxdll.so"

/* Sent to the parent widget given to winopen when the renderer changed the
 * page by itself (keyboard, wheel, scroll bar, a link, the outline): a QEvent
 * whose type() is PGX_WM_PAGE_CHANGED (a plain QEvent, no payload), delivered
 * synchronously with QCoreApplication::sendEvent. Not sent for a page change
 * that handlekey or go_to_page asked for. The parent asks get_pageno. */
#define PGX_WM_PAGE_CHANGED 0x467 /* WM_USER + 103 */

/* Key codes of handlekey (besides the characters listed there). */
#define PGX_KEY_PREV 37 /* previous page */
#define PGX_KEY_NEXT 39 /* next page */

typedef void *pgx_view;

/* Called once when the control loads the renderer, with the handle dlopen
 * gave for it (may be null). Needs no QApplication yet. Returns 1. */
PGX_API int pgx_init(void *module);

/* Opens the PDF file `file_name` (NUL-terminated, in the local 8-bit
 * encoding, UTF-8 here; null gives null). Returns the view handle, or null
 * when the file cannot be read or is not a PDF document it can open (damaged,
 * encrypted with a password, empty): pgx_last_error then says why. The file
 * is read whole when the view opens; the caller may delete it afterwards. */
PGX_API pgx_view pgx_new_view(const char *file_name);

/* Closes the view: deletes any widget winopen made for it that still exists,
 * stops its page rendering and frees it. Null does nothing. */
PGX_API void pgx_del_view(pgx_view view);

/* Makes the renderer's child widget of `parent` (a QWidget*, not null) for
 * the view, shown and filling nothing until the parent sizes it
 * (QWidget::setGeometry / resize); returns it as QWidget* (void*), or null
 * when parent is null. The parent owns the widget: deleting the parent, or
 * deleting the widget, closes it; the view stays open and may get a new
 * widget from another winopen. One widget per view at a time: a second
 * winopen deletes the first widget. */
PGX_API void *winopen(void *parent, pgx_view view);

/* Acts on one key code as if typed in the widget; returns 1 when the key is
 * one of these, 0 otherwise:
 *   '0'..'9'      a count for the next 'g' or 'G' (any other key drops it)
 *   '1' then 'g'  first page ('g' alone too; "n" then 'g' goes to page n)
 *   'G'           last page ("n" then 'G' goes to page n)
 *   37 / 39       previous / next page
 *   'B' / 'F'     ten pages back / forward, stopping at the first / last
 *   'm'           mark: records the current page in the page history
 *   't' / 'T'     page history back / forward
 *   'W' / 'H'     fit the page width / height to the window
 *   '+' / '-'     zoom in / out by one step, between the smallest and largest
 *                 zoom (at the limit the zoom stays the same)
 *   'r' / 'l'     rotate the pages a quarter turn right / left
 *   'h'           show or hide the help overlay listing the keys
 *   '/'           open the find bar under the pages, the keyboard focus in
 *                 its text (a host's Ctrl+F)
 *   'n' / 'N'     next / previous match of the find text; the find bar
 *                 opens when nothing was looked for yet (a host's F3 and
 *                 Shift+F3)
 *   27 (Escape)   close the help overlay, else drop the selection, else
 *                 close the find bar (the focus goes back to the pages)
 * Works without a widget too (the state is the view's; the fit modes take
 * effect once a widget has a size; '/', 'n', 'N' and 27 need the widget).
 * The widget itself also takes the arrow keys, Page Up/Down, Home/End,
 * Ctrl+F (find), F3 / Shift+F3, Escape, Ctrl+C, Ctrl+A and "o" (the outline
 * panel); while it or its find bar has the focus it claims Ctrl+F, F3,
 * Shift+F3 and Escape before any shortcut of its host (ShortcutOverride). */
PGX_API int handlekey(pgx_view view, int key);

/* Number of pages of the document (0 for null). */
PGX_API int get_page_count(pgx_view view);

/* Current page, counted from 1 (0 for null). */
PGX_API int get_pageno(pgx_view view);

/* Shows page `page` (counted from 1; clamped to the document). Returns the
 * page now current. Does not record the page history ('m' does). */
PGX_API int go_to_page(pgx_view view, int page);

/* Current zoom factor: 1.0 = 100 %, the page at its real size on a 96 dpi
 * screen (a point is 4/3 logical pixels); from 0.25 to 4.0. Equal before and
 * after '+' at the largest zoom and '-' at the smallest. 0 for null. */
PGX_API double get_zoom(pgx_view view);

/* Not one of the nine: the reason the last pgx_new_view on this thread
 * returned null, as NUL-terminated UTF-8 English text ("" when none). The
 * control may look it up to say why a document is not shown. */
PGX_API const char *pgx_last_error(void);

#ifdef __cplusplus
}
#endif

#endif
