/*
 * The renderer's words in the interface's language. The renderer draws its
 * find bar, its find outcome and its key help with Qt's tr(); the control
 * installs one translator that answers those texts (and only those) with
 * the strings of its own resources (ids 33200 on, built in for Chinese and
 * English, chosen by the program's default locale as the tool bar's are).
 * A text the resources lack stays the renderer's own.
 */
#ifndef QVX_PGXVIEW_RENDERER_TEXTS_H
#define QVX_PGXVIEW_RENDERER_TEXTS_H

namespace qvx::pgxview {

/* Installs the translator on the application, once; later calls do
 * nothing. GUI thread. */
void install_renderer_texts();

} // namespace qvx::pgxview

#endif
