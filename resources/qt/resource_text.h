/*
 * Texts of the current resource manager as Qt strings, for every window
 * of the viewer.
 */
#ifndef QVX_RESOURCES_QT_RESOURCE_TEXT_H
#define QVX_RESOURCES_QT_RESOURCE_TEXT_H

#include <QString>

/* The string `id` of the current resource manager; empty when there is none. */
QString res_string(unsigned id);
/* The same without "&" mnemonics and text after "\n" or "\t". */
QString res_plain_string(unsigned id);

#endif
