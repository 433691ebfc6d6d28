#include "pgx_view.h"

#include "pgx_window.h"
#include "render_queue.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace {

/* The key codes of pgxdll.h. */
enum Key : int {
    key_prev = 37,
    key_next = 39,
    key_back10 = 'B',
    key_forward10 = 'F',
    key_first = 'g',
    key_last = 'G',
    key_mark = 'm',
    key_history_back = 't',
    key_history_forward = 'T',
    key_fit_width = 'W',
    key_fit_height = 'H',
    key_zoom_in = '+',
    key_zoom_out = '-',
    key_rotate_right = 'r',
    key_rotate_left = 'l',
    key_help = 'h',
    key_find = '/',
    key_find_next = 'n',
    key_find_previous = 'N',
    key_escape = 27,
};

/* A larger file is refused rather than read into memory. */
constexpr qint64 largest_document = qint64(1) << 30;

} // namespace

const std::vector<double> &CPgxView::zoom_steps()
{
    static const std::vector<double> steps = {0.25, 1.0 / 3, 0.5,  2.0 / 3, 0.75, 0.9, 1.0, 1.1,
                                              1.25, 1.5,     1.75, 2.0,     2.5,  3.0, 4.0};
    return steps;
}

CPgxView::CPgxView() = default;

CPgxView::~CPgxView() { delete m_window.data(); /* a widget still shown goes with its view */ }

std::unique_ptr<CPgxView> CPgxView::open(const QString &file_name, QString &error)
{
    QFileInfo info(file_name);
    if (!info.exists()) {
        error = QStringLiteral("The file %1 does not exist.").arg(file_name);
        return nullptr;
    }
    if (!info.isFile()) {
        error = QStringLiteral("%1 is not a file.").arg(file_name);
        return nullptr;
    }
    if (info.size() > largest_document) {
        error = QStringLiteral("The file %1 is larger than 1 GiB.").arg(file_name);
        return nullptr;
    }
    QFile file(file_name);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("The file %1 cannot be read: %2.").arg(file_name, file.errorString());
        return nullptr;
    }
    std::unique_ptr<CPgxView> view(new CPgxView);
    view->m_bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        error = QStringLiteral("The file %1 cannot be read: %2.").arg(file_name, file.errorString());
        return nullptr;
    }
    if (view->m_bytes.isEmpty()) {
        error = QStringLiteral("The file %1 is empty.").arg(file_name);
        return nullptr;
    }
    view->m_buffer.setBuffer(&view->m_bytes);
    view->m_buffer.open(QIODevice::ReadOnly);
    view->m_document.load(&view->m_buffer);
    if (view->m_document.status() != QPdfDocument::Status::Ready ||
        view->m_document.error() != QPdfDocument::Error::None) {
        switch (view->m_document.error()) {
        case QPdfDocument::Error::IncorrectPassword:
            error = QStringLiteral("The page document %1 is protected by a password.").arg(file_name);
            break;
        case QPdfDocument::Error::UnsupportedSecurityScheme:
            error = QStringLiteral("The page document %1 is encrypted in a way that is not supported.").arg(file_name);
            break;
        default:
            error = QStringLiteral("The file %1 is not a readable PDF document (damaged or of another kind).")
                        .arg(file_name);
        }
        return nullptr;
    }
    int pages = view->m_document.pageCount();
    if (pages <= 0) {
        error = QStringLiteral("The page document %1 has no pages.").arg(file_name);
        return nullptr;
    }
    view->m_page_sizes.reserve(static_cast<std::size_t>(pages));
    for (int i = 0; i < pages; ++i) {
        QSizeF size = view->m_document.pagePointSize(i);
        /* A page without a usable size is drawn as a Letter page; none is
         * larger than the format allows (200 inches a side). */
        if (!(size.width() >= 1 && size.height() >= 1))
            size = QSizeF(612, 792);
        size = size.boundedTo(QSizeF(14400, 14400));
        view->m_page_sizes.push_back(size);
    }
    view->m_queue = std::make_unique<CPgxRenderQueue>(view->m_document);
    return view;
}

QSizeF CPgxView::page_size(int index) const
{
    if (index < 0 || index >= page_count())
        return {};
    QSizeF size = m_page_sizes[static_cast<std::size_t>(index)];
    return m_quarter_turns % 2 ? size.transposed() : size;
}

void CPgxView::go_to_page(int page, bool by_self)
{
    page = std::clamp(page, 1, page_count());
    if (page == m_page)
        emit page_changed(page, false, true); /* back to its top, nothing to tell */
    else {
        m_page = page;
        emit page_changed(page, by_self, true);
    }
}

void CPgxView::scrolled_to_page(int page)
{
    page = std::clamp(page, 1, page_count());
    if (page == m_page)
        return;
    m_page = page;
    emit page_changed(page, true, false);
}

void CPgxView::mark()
{
    if (m_history[static_cast<std::size_t>(m_history_index)] == m_page)
        return;
    m_history.resize(static_cast<std::size_t>(m_history_index) + 1);
    m_history.push_back(m_page);
    m_history_index = static_cast<int>(m_history.size()) - 1;
}

void CPgxView::set_zoom(double zoom)
{
    m_fit = Fit::none;
    zoom = std::clamp(zoom, min_zoom, max_zoom);
    if (zoom == m_zoom)
        return;
    m_zoom = zoom;
    emit layout_changed();
}

void CPgxView::zoom_step(int direction)
{
    const auto &steps = zoom_steps();
    double next = m_zoom;
    if (direction > 0) {
        auto it = std::upper_bound(steps.begin(), steps.end(), m_zoom + 1e-9);
        next = it == steps.end() ? max_zoom : *it;
    } else {
        auto it = std::lower_bound(steps.begin(), steps.end(), m_zoom - 1e-9);
        next = it == steps.begin() ? min_zoom : *std::prev(it);
    }
    set_zoom(next);
}

void CPgxView::set_help_shown(bool shown)
{
    if (m_help == shown)
        return;
    m_help = shown;
    emit help_changed(shown);
}

void CPgxView::attach(CPgxWindow *window)
{
    if (m_window && m_window != window)
        delete m_window.data();
    m_window = window;
}

void CPgxView::viewport_resized(QSizeF viewport)
{
    m_viewport = viewport;
    apply_fit();
}

void CPgxView::apply_fit()
{
    if (m_fit == Fit::none || m_viewport.isEmpty())
        return;
    QSizeF page = page_size(m_page - 1) * pixels_per_point;
    double zoom = m_fit == Fit::width ? (m_viewport.width() - 2 * CPgxWindow::page_gap) / page.width()
                                      : (m_viewport.height() - 2 * CPgxWindow::page_gap) / page.height();
    zoom = std::clamp(zoom, min_zoom, max_zoom);
    if (std::abs(zoom - m_zoom) < 1e-6)
        return;
    m_zoom = zoom;
    emit layout_changed();
}

bool CPgxView::handle_key(int key, bool by_self)
{
    if (key >= '0' && key <= '9') {
        m_count = std::min(m_count * 10 + (key - '0'), 1000000);
        return true;
    }
    int count = m_count;
    m_count = 0;
    switch (key) {
    case key_first:
        go_to_page(count > 0 ? count : 1, by_self);
        return true;
    case key_last:
        go_to_page(count > 0 ? count : page_count(), by_self);
        return true;
    case key_prev:
        go_to_page(m_page - 1, by_self);
        return true;
    case key_next:
        go_to_page(m_page + 1, by_self);
        return true;
    case key_back10:
        go_to_page(m_page - 10, by_self);
        return true;
    case key_forward10:
        go_to_page(m_page + 10, by_self);
        return true;
    case key_mark:
        mark();
        return true;
    case key_history_back:
        if (m_history[static_cast<std::size_t>(m_history_index)] != m_page)
            mark(); /* the page the reader scrolled to can be come back to */
        if (m_history_index > 0) {
            --m_history_index;
            go_to_page(m_history[static_cast<std::size_t>(m_history_index)], by_self);
        }
        return true;
    case key_history_forward:
        if (m_history_index + 1 < static_cast<int>(m_history.size())) {
            ++m_history_index;
            go_to_page(m_history[static_cast<std::size_t>(m_history_index)], by_self);
        }
        return true;
    case key_fit_width:
    case key_fit_height:
        m_fit = key == key_fit_width ? Fit::width : Fit::height;
        apply_fit();
        return true;
    case key_zoom_in:
    case key_zoom_out:
        zoom_step(key == key_zoom_in ? 1 : -1);
        return true;
    case key_rotate_right:
    case key_rotate_left:
        m_quarter_turns = (m_quarter_turns + (key == key_rotate_right ? 1 : 3)) % 4;
        apply_fit();
        emit layout_changed();
        return true;
    case key_help:
        set_help_shown(!m_help);
        return true;
    /* Find needs the window: its find bar and the pages' match. */
    case key_find:
        if (m_window)
            m_window->show_find();
        return true;
    case key_find_next:
    case key_find_previous:
        if (m_window)
            m_window->find_again(key == key_find_next);
        return true;
    case key_escape:
        if (m_window)
            m_window->escape();
        else
            set_help_shown(false);
        return true;
    default:
        return false;
    }
}
