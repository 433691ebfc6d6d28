#include "render_page.h"

#include <QPdfDocument>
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
    return document.render(index, size, options);
}
