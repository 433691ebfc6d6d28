/*
 * CSearchSideBar: the vertical scroll bar (1022) down the right edge of the
 * search results view. The shown result list has no scroll bar of its own;
 * this one maps onto it.
 *
 * The bar spans the content height H (the shown list's entries, at least
 * 335) with a page of the list's height. A line step moves the list by one
 * entry and the bar by that entry's height; a page step moves by two
 * entries; the group list follows each line step. Releasing the thumb at
 * position p makes the first entry whose running height sum reaches
 * p × H ÷ (H − list height) the top entry, of the result list and of the
 * group list. Where the content fits (H at its minimum and the list at
 * least as tall as its entries) or the list has no entries, a step moves
 * only the bar, by 84. The list's own scrolling (keyboard, a selection
 * brought into sight) moves the bar with it.
 */
#ifndef QVX_SEARCH_SEARCH_SIDE_BAR_H
#define QVX_SEARCH_SEARCH_SIDE_BAR_H

#include <QPointer>
#include <QScrollBar>

class CMainListBox;
class CRightListBox;

class CSearchSideBar : public QScrollBar {
    Q_OBJECT
public:
    static constexpr int kWidth = 18;
    static constexpr int kMinContentHeight = 335;
    /* How far a step moves the bar where the content fits. */
    static constexpr int kFittingStep = 84;

    explicit CSearchSideBar(QWidget *parent = nullptr);

    /* The list the bar maps onto (the shown one) and the group list. */
    void attach(CMainListBox *list, CRightListBox *groups);
    CMainListBox *list() const { return list_; }

    /* Spans 0–content with a page of `page`. */
    void set_span(int content, int page);
    /* The content height H it spans. */
    int span() const { return content_; }

    /* A step of `entries` entries (±1 a line, ±2 a page). */
    void step(int entries);
    /* What releasing the thumb does, at the bar's position. */
    void pick_top_from_position();

    /* The shown list's top entry; −1 when it has none. */
    int top_entry() const;

private:
    bool content_fits() const;
    void scroll_list_to(int entry);
    void on_action(int action);

    QPointer<CMainListBox> list_;
    QPointer<CRightListBox> groups_;
    QMetaObject::Connection follow_;
    int content_ = 0;
    bool moving_list_ = false;
};

#endif
