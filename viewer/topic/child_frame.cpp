/*
 * CChildFrame: makes a topic window's document and view, and closes the
 * window when its view asks.
 */
#include "child_frame.h"
#include "qvx_doc.h"
#include "qvx_view.h"

#include <QCloseEvent>

CChildFrame::CChildFrame(qvx::CMruFile *history, QWidget *parent) : QMdiSubWindow(parent)
{
    setAttribute(Qt::WA_DeleteOnClose);
    doc_ = new CQVXDoc(this);
    view_ = new CQVXView(doc_, history, this);
    setWidget(view_);
    setWindowTitle(QStringLiteral("about:blank"));
    connect(doc_, &CQVXDoc::title_changed, this, &QWidget::setWindowTitle);
    /* Queued: the view asks from inside a navigation of its page. */
    connect(view_, &CQVXView::close_requested, this, &QWidget::close, Qt::QueuedConnection);
}

void CChildFrame::closeEvent(QCloseEvent *event)
{
    emit document_closing(this);
    QMdiSubWindow::closeEvent(event);
}
