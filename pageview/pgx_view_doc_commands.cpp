/*
 * CPgxViewADoc's merged menu and tool bar, and the commands they send to the
 * renderer (page steps, zoom, the page box). The rest of pgx_view_doc.h is
 * in pgx_view_doc.cpp.
 */
#include "pgx_view_doc.h"

#include "pgx_commands.h"
#include "pgx_toolbar.h"
#include "renderer_calls.h"
#include "menu_widgets.h"
#include "resource_manager.h"

#include <QComboBox>
#include <QMenu>

namespace qvx::pgxview {

using namespace qvx::com;

/* ---- menu and tool bar ---- */

void CPgxViewADoc::merge_menu()
{
    // Returns at once without a frame, or when menus are already merged, so a second call adds no
    // duplicate popups; unmerge_menu empties merged_menus_ and allows merging again.
    if (!frame_ || !merged_menus_.empty())
        return;
    CKRTResourceManager resources(qvx::res::page_viewer_module());
    CMenu menu;
    if (!resources.LoadMenu(menu, kMergedMenu))
        return;
    std::vector<QMenu *> popups;
    for (const auto &item : menu.items()) {
        if (!item.is_popup())
            continue;
        // Each top-level popup of the loaded menu becomes a QMenu owned by merged_menus_;
        // top-level items that are not popups are skipped. The ownership keeps alive the pointers
        // handed to the frame below.
        merged_menus_.emplace_back(qvx::res::create_popup_menu(item, nullptr));
        popups.push_back(merged_menus_.back().get());
    }
    /* The last popup is the Help group: the frame merges it into its own
     * Help menu. The two commands of the menu have no handler. */
    if (!popups.empty())
        popups.back()->setProperty(kMenuGroupProperty, QString::fromLatin1(kMenuGroupHelp));
    // The frame receives raw pointers into merged_menus_, which stay valid until unmerge_menu
    // clears the vector.
    frame_->SetMenu(popups.data(), static_cast<int>(popups.size()), window_.data());
}

void CPgxViewADoc::unmerge_menu()
{
    if (merged_menus_.empty())
        return;
    // The frame is told to drop the menus before they are deleted, so it never holds pointers to
    // destroyed QMenus.
    if (frame_)
        frame_->SetMenu(nullptr, 0, nullptr);
    merged_menus_.clear();
}

void CPgxViewADoc::create_toolbar(int page_count)
{
    // toolbar_ is a QPointer and turns null when the tool bar is deleted, so after destroy_toolbar
    // a new one can be made.
    if (!frame_ || toolbar_)
        return;
    if (document_window_)
        document_window_->SetBorderSpace(nullptr);
    // The fields run left, top, right, bottom: only a top strip of kToolBarHeight pixels is asked
    // for.
    const BORDERWIDTHS widths{0, kToolBarHeight, 0, 0};
    // The space is claimed with SetBorderSpace only after the frame has accepted the request.
    if (failed(frame_->RequestBorderSpace(&widths)))
        return; /* no room: the document is shown without the tool bar */
    frame_->SetBorderSpace(&widths);
    HWND frame_window = nullptr;
    frame_->GetWindow(&frame_window);
    RECT border;
    frame_->GetBorder(&border);
    // The tool bar is a child of the frame's window, placed at the top-left corner of the frame's
    // border rectangle and as wide as it.
    auto *toolbar = new CPgxToolBar(page_count, frame_window);
    toolbar->setGeometry(border.left, border.top, border.width(), kToolBarHeight);
    toolbar->set_notify_window(window_.data());
    // The toolbar is the connection's context, so the lambda is dropped with it; passing the
    // toolbar lets on_command update its buttons.
    QObject::connect(toolbar, &CPgxToolBar::command_triggered, toolbar,
                     [this, toolbar](int command) { on_command(command, toolbar); });
    toolbar->show();
    toolbar_ = toolbar;
}

void CPgxViewADoc::destroy_toolbar()
{
    if (!toolbar_)
        return;
    // Deleting through the QPointer nulls toolbar_ as well; the frame's border space is then
    // released.
    delete toolbar_.data();
    if (frame_)
        frame_->SetBorderSpace(nullptr);
}

bool CPgxViewADoc::place_toolbar(const RECT *border)
{
    if (!toolbar_ || !frame_)
        return false;
    const BORDERWIDTHS widths{0, kToolBarHeight, 0, 0};
    // The space is asked for again because the frame's border may have changed; on refusal the
    // tool bar keeps its old place.
    if (failed(frame_->RequestBorderSpace(&widths)))
        return false;
    frame_->SetBorderSpace(&widths);
    RECT r;
    if (border)
        r = *border;
    else
        frame_->GetBorder(&r);
    // For example, a border of (0, 0, 800, 600) places the tool bar at 0, 0 with width 800 and
    // height kToolBarHeight.
    toolbar_->setGeometry(r.left, r.top, r.width(), kToolBarHeight);
    return true;
}

/* ---- commands ---- */

void CPgxViewADoc::send_key(int key) { renderer().handlekey(view_, key); }

void CPgxViewADoc::refresh_page_buttons(CPgxToolBar *toolbar)
{
    // Pages are 1-based and combo entries 0-based: page 3 selects index 2. Without a box, or with
    // a page outside 1..count of the box, the selection stays.
    const int page = renderer().get_pageno(view_);
    const int count = renderer().get_page_count(view_);
    if (QComboBox *box = toolbar->page_box(); box && page >= 1 && page <= box->count())
        box->setCurrentIndex(page - 1);
    // Backward is disabled on page 1 and forward on the last page; with a count of 0 both are
    // disabled. With one page, page 1 disables both.
    toolbar->enable(kBackwardGroup, count >= 1 && page != 1);
    toolbar->enable(kForwardGroup, count >= 1 && page != count);
}

void CPgxViewADoc::on_command(int command, CPgxToolBar *toolbar)
{
    // ID_FIND starts from kFindButton; any kButtons entry with the same command replaces it, the
    // last match winning.
    const ButtonInfo *info = command == ID_FIND ? &kFindButton : nullptr;
    for (const auto &b : kButtons)
        if (b.command == command)
            info = &b;
    if (!info)
        return; /* the menu's commands have no handler */

    // Buttons with a mark move the page: their keys are sent, then kKeyMark.
    if (info->mark) { /* page navigation */
        const int page = renderer().get_pageno(view_);
        // First or last page when already there returns before any key, so no mark is sent.
        if (command == ID_PAGE_FIRST && page == 1)
            return;
        if (command == ID_PAGE_LAST && page == renderer().get_page_count(view_))
            return;
        // Zero entries in keys are unused slots and are skipped.
        for (int key : info->keys)
            if (key)
                send_key(key);
        send_key(kKeyMark);
        if (toolbar) {
            refresh_page_buttons(toolbar);
            toolbar->enable(ID_HISTORY_BACK, true);
            toolbar->enable(ID_HISTORY_FORWARD, false);
        }
        return;
    }
    switch (command) {
    case ID_HISTORY_BACK:
    case ID_HISTORY_FORWARD: {
        const bool back = command == ID_HISTORY_BACK;
        const int before = renderer().get_pageno(view_);
        // The opposite history direction is enabled before the step.
        if (toolbar)
            toolbar->enable(back ? ID_HISTORY_FORWARD : ID_HISTORY_BACK, true);
        send_key(info->keys[0]);
        if (!toolbar)
            return;
        // An unchanged page is taken as the end of the history in that direction: this button is
        // disabled and the opposite one stays enabled.
        if (renderer().get_pageno(view_) == before) {
            toolbar->enable(command, false);
            toolbar->enable(back ? ID_HISTORY_FORWARD : ID_HISTORY_BACK, true);
        } else {
            refresh_page_buttons(toolbar);
        }
        return;
    }
    case ID_ZOOM_IN:
    case ID_ZOOM_OUT: {
        // The zoom is compared after conversion to float. An unchanged zoom disables this
        // direction's button; the opposite one is always enabled again.
        const float before = static_cast<float>(renderer().get_zoom(view_));
        send_key(info->keys[0]);
        if (!toolbar)
            return;
        if (static_cast<float>(renderer().get_zoom(view_)) == before)
            toolbar->enable(command, false);
        toolbar->enable(command == ID_ZOOM_IN ? ID_ZOOM_OUT : ID_ZOOM_IN, true);
        return;
    }
    default: /* rotate, fit, help, find */
        // These commands send only their first key and change no button.
        send_key(info->keys[0]);
        return;
    }
}

void CPgxViewADoc::goto_page(int page)
{
    renderer().go_to_page(view_, page);
    send_key(kKeyMark);
    page_changed();
}

void CPgxViewADoc::page_changed()
{
    // Nothing to update when there is no tool bar, as after the frame refused border space.
    if (!toolbar_)
        return;
    refresh_page_buttons(toolbar_);
    // Each page change from the control's window is handled like a new history mark: back enabled,
    // forward disabled.
    toolbar_->enable(ID_HISTORY_BACK, true);
    toolbar_->enable(ID_HISTORY_FORWARD, false);
}

} // namespace qvx::pgxview
