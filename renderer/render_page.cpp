#include "render_page.h"

#include <QPdfDocument>
#include <QPainter>
#include <QPdfDocumentRenderOptions>

QImage pgx_render_page(QPdfDocument &document, int index, QSize size, int quarter_turns)
{
    if (index < 0 || index >= document.pageCount() || size.isEmpty())
        return {};
    static constexpr QPdfDocumentRenderOptions::Rotation turns[] = {
        QPdfDocumentRenderOptions::Rotation::None, QPdfDocumentRenderOptions::Rotation::Clockwise90,
        QPdfDocumentRenderOptions::Rotation::Clockwise180, QPdfDocumentRenderOptions::Rotation::Clockwise270};
    QPdfDocumentRenderOptions options;
    options.setRotation(turns[((quarter_turns % 4) + 4) % 4]);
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
