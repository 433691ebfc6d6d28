/*
 * CSearchSideBar. Divided into: spanning and attaching; steps and the
 * thumb; the list's entries.
 */
#include "search_side_bar.h"

#include "main_list_box.h"
#include "right_list_box.h"

#include <algorithm>

namespace {

int entry_height(const CMainListBox *list, int row)
{
    return list->sizeHintForIndex(list->model()->index(row, 0)).height();
}

} // namespace

/* ---------------------------------------------------------------- spanning and attaching */

CSearchSideBar::CSearchSideBar(QWidget *parent) : QScrollBar(Qt::Vertical, parent)
{
    setObjectName(QStringLiteral("ctl_1022"));
    setRange(0, 0);
    setPageStep(80);
    setSingleStep(1);
    connect(this, &QAbstractSlider::actionTriggered, this, &CSearchSideBar::on_action);
    connect(this, &QAbstractSlider::sliderReleased, this, &CSearchSideBar::pick_top_from_position);
}

void CSearchSideBar::attach(CMainListBox *list, CRightListBox *groups)
{
    groups_ = groups;
    if (list == list_)
        return;
    disconnect(follow_);
    list_ = list;
    if (!list)
        return;
    /* the list scrolled by itself (keyboard, a selection brought into sight) */
    follow_ = connect(list->verticalScrollBar(), &QAbstractSlider::valueChanged, this, [this](int v) {
        if (!moving_list_ && !isSliderDown())
            setValue(v);
    });
}

void CSearchSideBar::set_span(int content, int page)
{
    page = std::max(page, 1);
    content_ = std::max(content, 0);
    setPageStep(page);
    setRange(0, std::max(content - page, 0));
}

/* ---------------------------------------------------------------- steps and the thumb */

void CSearchSideBar::on_action(int action)
{
    /* sliderPosition already holds Qt's own step; it is replaced by ours */
    switch (action) {
    case SliderSingleStepAdd:
    case SliderSingleStepSub:
    case SliderPageStepAdd:
    case SliderPageStepSub: {
        const int entries = action == SliderSingleStepAdd ? 1
            : action == SliderSingleStepSub               ? -1
            : action == SliderPageStepAdd                 ? 2
                                                          : -2;
        const int before = value();
        setSliderPosition(before); /* step() starts from where the bar was */
        step(entries);
        break;
    }
    default:
        break;
    }
}

void CSearchSideBar::step(int entries)
{
    if (entries == 0)
        return;
    const int top = top_entry();
    if (!list_ || top < 0 || content_fits()) {
        setValue(value() + (entries > 0 ? kFittingStep : -kFittingStep));
        return;
    }
    const int last = list_->count() - 1;
    const int new_top = std::clamp(top + entries, 0, last);
    /* the bar moves by the heights of the entries passed (range ÷ H is 1:
     * the bar spans exactly H) */
    int moved = 0;
    for (int r = std::min(top, new_top); r < std::max(top, new_top); ++r)
        moved += entry_height(list_, r);
    if (new_top == top && entries > 0 && top == last)
        moved = entry_height(list_, last); /* the last entry: the bar still goes to its end */
    const int target = value() + (entries > 0 ? moved : -moved);
    scroll_list_to(new_top);
    if (groups_ && (entries == 1 || entries == -1))
        groups_->verticalScrollBar()->triggerAction(entries > 0 ? SliderSingleStepAdd : SliderSingleStepSub);
    setValue(target);
    setSliderPosition(value());
}

void CSearchSideBar::pick_top_from_position()
{
    if (!list_ || list_->count() == 0)
        return;
    const int H = span();
    const int room = H - list_->viewport()->height();
    const long long reach = room > 0 ? static_cast<long long>(value()) * H / room : 0;
    int top = list_->count() - 1;
    long long sum = 0;
    for (int r = 0; r < list_->count(); ++r) {
        sum += entry_height(list_, r);
        if (sum >= reach) {
            top = r;
            break;
        }
    }
    scroll_list_to(top);
    if (groups_)
        groups_->verticalScrollBar()->setValue(std::min(top, std::max(groups_->count() - 1, 0)));
}

/* ---------------------------------------------------------------- the list's entries */

int CSearchSideBar::top_entry() const
{
    if (!list_ || list_->count() == 0)
        return -1;
    const int offset = list_->verticalScrollBar()->value();
    int sum = 0;
    for (int r = 0; r < list_->count(); ++r) {
        sum += entry_height(list_, r);
        if (sum > offset)
            return r;
    }
    return list_->count() - 1;
}

bool CSearchSideBar::content_fits() const
{
    return span() <= kMinContentHeight && list_ && list_->content_height() <= list_->viewport()->height();
}

void CSearchSideBar::scroll_list_to(int entry)
{
    int offset = 0;
    for (int r = 0; r < entry; ++r)
        offset += entry_height(list_, r);
    moving_list_ = true;
    QScrollBar *own = list_->verticalScrollBar();
    if (own->maximum() < offset)
        list_->doItemsLayout(); /* the list's own range may still wait for a layout */
    own->setValue(offset);
    moving_list_ = false;
}
