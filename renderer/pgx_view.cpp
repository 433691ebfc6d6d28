/*
 * CPgxView: opening a page document, the reader's place in it (page, zoom,
 * rotation, fit, history) and the key codes that change it.
 */
#include "pgx_view.h"

#include "pgx_window.h"
#include "render_queue.h"

#include <QFile>
#include <QCoreApplication>
#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace {

/* The key codes of pgxdll.h. */
enum Key : int {
    kKeyPrev = 37,
    kKeyNext = 39,
    kKeyBack10 = 'B',
    kKeyForward10 = 'F',
    kKeyFirst = 'g',
    kKeyLast = 'G',
    kKeyMark = 'm',
    kKeyHistoryBack = 't',
    kKeyHistoryForward = 'T',
    kKeyFitWidth = 'W',
    kKeyFitHeight = 'H',
    kKeyZoomIn = '+',
    kKeyZoomOut = '-',
    kKeyRotateRight = 'r',
    kKeyRotateLeft = 'l',
    kKeyHelp = 'h',
    kKeyFind = '/',
    kKeyFindNext = 'n',
    kKeyFindPrevious = 'N',
    kKeyEscape = 27,
};

/* A larger file is refused rather than read into memory. */
constexpr qint64 kLargestDocument = qint64(1) << 30;

} // namespace

// The steps must stay in ascending order because zoom_step searches them with upper_bound and
// lower_bound; the first and last equal kMinZoom and kMaxZoom.
const std::vector<double> &CPgxView::zoom_steps()
{
    static const std::vector<double> kSteps = {0.25, 1.0 / 3, 0.5,  2.0 / 3, 0.75, 0.9, 1.0, 1.1,
                                               1.25, 1.5,     1.75, 2.0,     2.5,  3.0, 4.0};
    return kSteps;
}

CPgxView::CPgxView() = default;

// The view owns whichever window it is attached to; if that window is already gone, the QPointer
// gives null and the delete does nothing.
CPgxView::~CPgxView() { delete window_.data(); /* a widget still shown goes with its view */ }

// The checks run from cheapest to costliest: existence, regular file, size, read, then parse; each
// failure sets `error` and returns null, which destroys the partly built view.
std::unique_ptr<CPgxView> CPgxView::open(const QString &file_name, QString &error)
{
    QFileInfo info(file_name);
    if (!info.exists()) {
        error = QCoreApplication::translate("CPgxView", "The file %1 does not exist.").arg(file_name);
        return nullptr;
    }
    if (!info.isFile()) {
        error = QCoreApplication::translate("CPgxView", "%1 is not a file.").arg(file_name);
        return nullptr;
    }
    if (info.size() > kLargestDocument) {
        error = QCoreApplication::translate("CPgxView", "The file %1 is larger than 1 GiB.").arg(file_name);
        return nullptr;
    }
    QFile file(file_name);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QCoreApplication::translate("CPgxView", "The file %1 cannot be read: %2.")
                    .arg(file_name, file.errorString());
        return nullptr;
    }
    std::unique_ptr<CPgxView> view(new CPgxView);
    view->bytes_ = file.readAll();
    // readAll can return part of the file after a read error, so the error is checked before the
    // bytes are trusted.
    if (file.error() != QFileDevice::NoError) {
        error = QCoreApplication::translate("CPgxView", "The file %1 cannot be read: %2.")
                    .arg(file_name, file.errorString());
        return nullptr;
    }
    if (view->bytes_.isEmpty()) {
        error = QCoreApplication::translate("CPgxView", "The file %1 is empty.").arg(file_name);
        return nullptr;
    }
    // The buffer wraps the view's own bytes_, so the file can disappear after opening; buffer_ is
    // declared before document_, so it is destroyed after the document that reads from it.
    view->buffer_.setBuffer(&view->bytes_);
    view->buffer_.open(QIODevice::ReadOnly);
    view->document_.load(&view->buffer_);
    // Both status and error are tested; the default branch covers every other error, and also a
    // status that is not Ready with no error reported.
    if (view->document_.status() != QPdfDocument::Status::Ready ||
        view->document_.error() != QPdfDocument::Error::None) {
        switch (view->document_.error()) {
        case QPdfDocument::Error::IncorrectPassword:
            error = QCoreApplication::translate("CPgxView", "The page document %1 is protected by a password.")
                        .arg(file_name);
            break;
        case QPdfDocument::Error::UnsupportedSecurityScheme:
            error = QCoreApplication::translate("CPgxView",
                                                "The page document %1 is encrypted in a way that is not supported.")
                        .arg(file_name);
            break;
        default:
            error = QCoreApplication::translate(
                        "CPgxView", "The file %1 is not a readable PDF document (damaged or of another kind).")
                        .arg(file_name);
        }
        return nullptr;
    }
    // Refusing a document with no pages keeps page_ = 1 valid, so page_size(page_ - 1) in
    // apply_fit always finds a size.
    int pages = view->document_.pageCount();
    if (pages <= 0) {
        error = QCoreApplication::translate("CPgxView", "The page document %1 has no pages.").arg(file_name);
        return nullptr;
    }
    view->page_sizes_.reserve(static_cast<std::size_t>(pages));
    for (int i = 0; i < pages; ++i) {
        QSizeF size = view->document_.pagePointSize(i);
        /* A page without a usable size is drawn as a Letter page; none is
         * larger than the format allows (200 inches a side). */
        if (!(size.width() >= 1 && size.height() >= 1))
            size = QSizeF(612, 792);
        // Each side is capped separately: a 20000 x 500 page becomes 14400 x 500.
        size = size.boundedTo(QSizeF(14400, 14400));
        view->page_sizes_.push_back(size);
    }
    // The render queue is made only once the document has loaded and every page size is known.
    view->queue_ = std::make_unique<CPgxRenderQueue>(view->document_);
    return view;
}

// Outside 0..page_count()-1 an empty size is returned; an odd number of quarter turns swaps the
// sides, so 612 x 792 becomes 792 x 612.
QSizeF CPgxView::page_size(int index) const
{
    if (index < 0 || index >= page_count())
        return {};
    QSizeF size = page_sizes_[static_cast<std::size_t>(index)];
    return quarter_turns_ % 2 ? size.transposed() : size;
}

// Clamping sends 0 to page 1 and 12 to page 10 in a ten-page document; a move to the current page
// still asks the window to scroll back to its top, but with by_self false, so the parent is not
// told.
void CPgxView::go_to_page(int page, bool by_self)
{
    page = std::clamp(page, 1, page_count());
    if (page == page_)
        emit page_changed(page, false, true); /* back to its top, nothing to tell */
    else {
        page_ = page;
        emit page_changed(page, by_self, true);
    }
}

// Signals with scroll false so the window does not jump away from the reader's scroll position; it
// stays silent when the page is unchanged.
void CPgxView::scrolled_to_page(int page)
{
    page = std::clamp(page, 1, page_count());
    if (page == page_)
        return;
    page_ = page;
    emit page_changed(page, true, false);
}

// Works like browser history: the entries after the current one are dropped before the page is
// appended. Example: [1,5,9] at index 1 with page 7 becomes [1,5,7] at index 2. A page equal to
// the current entry is not added twice.
void CPgxView::mark()
{
    if (history_[static_cast<std::size_t>(history_index_)] == page_)
        return;
    history_.resize(static_cast<std::size_t>(history_index_) + 1);
    history_.push_back(page_);
    history_index_ = static_cast<int>(history_.size()) - 1;
}

// The fit mode ends even when the clamped zoom equals the current one.
void CPgxView::set_zoom(double zoom)
{
    fit_ = Fit::kNone;
    zoom = std::clamp(zoom, kMinZoom, kMaxZoom);
    if (zoom == zoom_)
        return;
    zoom_ = zoom;
    emit layout_changed();
}

// The 1e-9 margin treats a zoom that lies on a step as being on it. Up from 1.0 gives 1.1; down
// gives 0.9. From a fitted 1.37, up gives 1.5 and down gives 1.25. Past either end of the list,
// the result is kMaxZoom or kMinZoom.
void CPgxView::zoom_step(int direction)
{
    const auto &steps = zoom_steps();
    double next = zoom_;
    if (direction > 0) {
        auto it = std::upper_bound(steps.begin(), steps.end(), zoom_ + 1e-9);
        next = it == steps.end() ? kMaxZoom : *it;
    } else {
        auto it = std::lower_bound(steps.begin(), steps.end(), zoom_ - 1e-9);
        next = it == steps.begin() ? kMinZoom : *std::prev(it);
    }
    set_zoom(next);
}

void CPgxView::set_help_shown(bool shown)
{
    if (help_ == shown)
        return;
    help_ = shown;
    emit help_changed(shown);
}

// Attaching a different window deletes the previous one, so at most one window shows the view;
// attaching the same window again keeps it.
void CPgxView::attach(CPgxWindow *window)
{
    if (window_ && window_ != window)
        delete window_.data();
    window_ = window;
}

void CPgxView::viewport_resized(QSizeF viewport)
{
    viewport_ = viewport;
    apply_fit();
}

// The zoom is fitted to the current page's size at zoom 1, in pixels, with a page gap on each
// side. A 612-point-wide page is 816 pixels wide, so the zoom is (width − 2·kPageGap) / 816, then
// clamped. fit_ stays set, so a resize or a turn fits again.
void CPgxView::apply_fit()
{
    if (fit_ == Fit::kNone || viewport_.isEmpty())
        return;
    QSizeF page = page_size(page_ - 1) * kPixelsPerPoint;
    double zoom = fit_ == Fit::kWidth ? (viewport_.width() - 2 * CPgxWindow::kPageGap) / page.width()
                                      : (viewport_.height() - 2 * CPgxWindow::kPageGap) / page.height();
    zoom = std::clamp(zoom, kMinZoom, kMaxZoom);
    // A change smaller than 1e-6 is ignored, so float noise alone does not trigger another layout
    // pass.
    if (std::abs(zoom - zoom_) < 1e-6)
        return;
    zoom_ = zoom;
    emit layout_changed();
}

// Digits build a count that only 'g' and 'G' use: typing 1, 2, g goes to page 12. Any other key,
// including one that is not handled, resets the count.
bool CPgxView::handle_key(int key, bool by_self)
{
    if (key >= '0' && key <= '9') {
        // The cap keeps count_ * 10 from overflowing int however many digits are typed.
        count_ = std::min(count_ * 10 + (key - '0'), 1000000);
        return true;
    }
    int count = count_;
    count_ = 0;
    switch (key) {
    case kKeyFirst:
        go_to_page(count > 0 ? count : 1, by_self);
        return true;
    case kKeyLast:
        go_to_page(count > 0 ? count : page_count(), by_self);
        return true;
    case kKeyPrev:
        go_to_page(page_ - 1, by_self);
        return true;
    case kKeyNext:
        go_to_page(page_ + 1, by_self);
        return true;
    case kKeyBack10:
        go_to_page(page_ - 10, by_self);
        return true;
    case kKeyForward10:
        go_to_page(page_ + 10, by_self);
        return true;
    case kKeyMark:
        mark();
        return true;
    case kKeyHistoryBack:
        // If the reader has scrolled away from the current history entry, that page is recorded
        // first. Example: [1,5] at index 1 while on page 8 becomes [1,5,8], then back goes to
        // index 1, page 5, and forward can return to 8.
        if (history_[static_cast<std::size_t>(history_index_)] != page_)
            mark(); /* the page the reader scrolled to can be come back to */
        if (history_index_ > 0) {
            --history_index_;
            go_to_page(history_[static_cast<std::size_t>(history_index_)], by_self);
        }
        return true;
    case kKeyHistoryForward:
        if (history_index_ + 1 < static_cast<int>(history_.size())) {
            ++history_index_;
            go_to_page(history_[static_cast<std::size_t>(history_index_)], by_self);
        }
        return true;
    case kKeyFitWidth:
    case kKeyFitHeight:
        fit_ = key == kKeyFitWidth ? Fit::kWidth : Fit::kHeight;
        apply_fit();
        return true;
    case kKeyZoomIn:
    case kKeyZoomOut:
        zoom_step(key == kKeyZoomIn ? 1 : -1);
        return true;
    case kKeyRotateRight:
    case kKeyRotateLeft:
        // Adding 3 modulo 4 turns left by one quarter without going negative: 0 becomes 3.
        // layout_changed is sent even when no fit mode is set, because the page sides swap.
        quarter_turns_ = (quarter_turns_ + (key == kKeyRotateRight ? 1 : 3)) % 4;
        apply_fit();
        emit layout_changed();
        return true;
    case kKeyHelp:
        set_help_shown(!help_);
        return true;
    /* Find needs the window: its find bar and the pages' match. */
    case kKeyFind:
        if (window_)
            window_->show_find();
        return true;
    case kKeyFindNext:
    case kKeyFindPrevious:
        if (window_)
            window_->find_again(key == kKeyFindNext);
        return true;
    // Without a window, Escape can only close the help overlay.
    case kKeyEscape:
        if (window_)
            window_->escape();
        else
            set_help_shown(false);
        return true;
    default:
        return false;
    }
}
