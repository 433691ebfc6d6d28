/*
 * CQVXPage: hands each navigation to its view and asks the view for a new
 * topic window.
 */
#include "qvx_page.h"
#include "qvx_view.h"

CQVXPage::CQVXPage(QWebEngineProfile *profile, CQVXView *view) : QWebEnginePage(profile, view), view_(view) { }

bool CQVXPage::acceptNavigationRequest(const QUrl &url, NavigationType type, bool is_main_frame)
{
    return view_->before_navigate(url, is_main_frame, type);
}

QWebEnginePage *CQVXPage::createWindow(WebWindowType)
{
    CQVXView *view = view_->new_window();
    return view ? view->page() : nullptr;
}
