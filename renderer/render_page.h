/*
 * Drawing one page of a document into an image: the one place that asks the
 * PDF engine for pixels (the render worker and the benchmark use it).
 */
#ifndef QVX_RENDERER_RENDER_PAGE_H
#define QVX_RENDERER_RENDER_PAGE_H

#include <QImage>
#include <QSize>

class QPdfDocument;

/* Page `index` (from 0) turned `quarter_turns` quarter turns clockwise, drawn
 * into an image of `size` device pixels (the size after the turn) on white,
 * annotations included; smaller, in the same proportions, when `size` has
 * more than 24 million pixels or a side over 16384. A null image when the
 * engine fails. */
QImage pgx_render_page(QPdfDocument &document, int index, QSize size, int quarter_turns);

#endif
