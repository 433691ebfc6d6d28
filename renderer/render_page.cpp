/*
 * pgx_render_page: one page of a document drawn into an image of a given
 * size and rotation.
 */
#include "render_page.h"

#include <QPdfDocument>
#include <QPainter>
#include <QPdfDocumentRenderOptions>

#include <algorithm>
#include <cmath>

namespace {

/* The largest image drawn for one page: a larger one is drawn smaller and
 * scaled up when painted (and an image the engine could not allocate is
 * never asked for). */
constexpr double kLargestSide = 16384;
constexpr double kMostPixels = 24e6;

} // namespace

QImage pgx_render_page(QPdfDocument &document, int index, QSize size, int quarter_turns)
{
    if (index < 0 || index >= document.pageCount() || size.isEmpty())
        return {};
    double w = size.width(), h = size.height();
    double factor = std::min({1.0, kLargestSide / w, kLargestSide / h, std::sqrt(kMostPixels / (w * h))});
    if (factor < 1)
        size = QSize(std::max(1, static_cast<int>(w * factor)), std::max(1, static_cast<int>(h * factor)));
    static constexpr QPdfDocumentRenderOptions::Rotation kTurns[] = {
        QPdfDocumentRenderOptions::Rotation::None, QPdfDocumentRenderOptions::Rotation::Clockwise90,
        QPdfDocumentRenderOptions::Rotation::Clockwise180, QPdfDocumentRenderOptions::Rotation::Clockwise270};
    QPdfDocumentRenderOptions options;
    options.setRotation(kTurns[((quarter_turns % 4) + 4) % 4]);
    options.setRenderFlags(QPdfDocumentRenderOptions::RenderFlag::Annotations);
    QImage drawn = document.render(index, size, options);
    if (drawn.isNull())
        return {};
    /* The engine leaves the paper transparent: put it on white once here, so
     * that painting it is a plain copy. */
    QImage page(drawn.size(), QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter painter(&page);
    painter.drawImage(0, 0, drawn);
    return page;
}
