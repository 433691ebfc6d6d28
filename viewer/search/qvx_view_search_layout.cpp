/*
 * CQVXViewSearch: the layout of the pane, the lists, the right-hand column
 * and the side bar at each size (narrow and low views scroll as a whole),
 * and the mouse wheel anywhere over the view. The rest of the view is in
 * qvx_view_search.cpp.
 */
#include "qvx_view_search.h"

#include "dlg_search.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QWheelEvent>

namespace {

constexpr int kColumnWidth = 220;
constexpr int kGroupListWidth = 190;
constexpr int kListLeft = 15;
constexpr int kListTop = 160;
constexpr int kListRightMargin = 250; /* list width: view width less this */
constexpr int kSideBarRight = 20;     /* side bar's left edge from the right */
constexpr int kNotch = 120;           /* wheel turn of one line */

} // namespace

/* ---------------------------------------------------------------- layout */

int CQVXViewSearch::canvas_height() const
{
    return content_height_ == kMinContentHeight ? kScrollHeight : content_height_ + kLowHeight;
}

void CQVXViewSearch::layout_children()
{
    /* the client area: what the view's own scroll bars leave */
    const int extent = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    int W = width();
    int h = height();
    narrow_ = W < kMinWidth;
    if (narrow_)
        h -= extent;
    low_ = h < kLowHeight;
    if (low_) {
        W -= extent;
        if (!narrow_ && W < kMinWidth) {
            narrow_ = true;
            h -= extent;
        }
        h = content_height_ + CDlgSearch::kHeight;
    }
    W = std::max(W, kMinWidth);
    area_->setHorizontalScrollBarPolicy(narrow_ ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    area_->setVerticalScrollBarPolicy(low_ ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    area_->setGeometry(rect());
    canvas_->resize(W, low_ ? canvas_height() : std::max(h, 0));

    const int below_pane = std::max(h - CDlgSearch::kHeight, 0);
    const int below_top = std::max(h - kListTop, 0);
    pane_->setGeometry(0, 0, W, CDlgSearch::kHeight);
    side_bar_->setGeometry(W - kSideBarRight, CDlgSearch::kHeight, CSearchSideBar::kWidth, below_pane);
    column_ = QRect(W - kColumnWidth, CDlgSearch::kHeight, kColumnWidth, below_pane);
    groups_->setGeometry(W - kColumnWidth, kListTop, kGroupListWidth, below_top);
    for (CMainListBox *list : lists_)
        list->setGeometry(kListLeft, kListTop, std::max(W - kListRightMargin, 0), below_top);
    place_offer();

    if (narrow_)
        area_->horizontalScrollBar()->setValue(0);
    if (low_) {
        area_->verticalScrollBar()->setValue(0);
        side_bar_->hide();
    } else if (content_height_ + CDlgSearch::kHeight >= h) {
        side_bar_->set_span(content_height_, content_height_ == kMinContentHeight ? below_pane : below_top);
        side_bar_->show();
    } else {
        side_bar_->hide();
    }
    show_group(selected_group_, false); /* a size change leaves the focus where it is */
    canvas_->update();
}

void CQVXViewSearch::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layout_children();
}

void CQVXViewSearch::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    layout_children();
}

/* ---------------------------------------------------------------- the wheel */

void CQVXViewSearch::watch_wheel(QWidget *w)
{
    if (w)
        w->installEventFilter(this);
}

bool CQVXViewSearch::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Wheel) {
        auto *w = qobject_cast<QWidget *>(watched);
        /* an open filter list scrolls itself */
        if (w && w->parentWidget() && w->parentWidget()->property("qvx_filter_list").toBool())
            return false;
        if (w && !w->isWindow() && w->window() == window())
            return on_wheel(static_cast<QWheelEvent *>(event));
    }
    return QWidget::eventFilter(watched, event);
}

bool CQVXViewSearch::on_wheel(QWheelEvent *event)
{
    const int delta = event->angleDelta().y();
    event->accept();
    if (delta == 0)
        return true;
    if (low_) { /* the view's own scrolling */
        QScrollBar *bar = area_->verticalScrollBar();
        bar->setValue(bar->value() - delta * bar->singleStep() * 3 / kNotch);
        return true;
    }
    if (side_bar_->isHidden())
        return true;
    if ((wheel_rest_ > 0) != (delta > 0))
        wheel_rest_ = 0; /* turned the other way */
    wheel_rest_ += delta;
    while (wheel_rest_ >= kNotch || wheel_rest_ <= -kNotch) {
        const int up = wheel_rest_ > 0;
        wheel_rest_ += up ? -kNotch : kNotch;
        side_bar_->step(up ? -1 : 1);
    }
    return true;
}

void CQVXViewSearch::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    pane_->setFocus();
}
