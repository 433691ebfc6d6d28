/*
 * CSearchFrame: the MDI child window that holds the full-text search view.
 */
#include "search_frame.h"

#include "frame_ids.h"
#include "resource_text.h"

using namespace qvx::shell;

CSearchFrame::CSearchFrame(QWidget *parent) : QMdiSubWindow(parent)
{
    setAttribute(Qt::WA_DeleteOnClose);
    view_ = new CQVXViewSearch(this);
    setWidget(view_);
    setWindowTitle(res_string(kStrSearchTitle));
}
