/*
 * Builds the placeholder search view, a centred word-wrapping label, and the MDI child that holds
 * it and deletes itself when closed. search stores the text and redraws the label through
 * relocalise.
 */
#include "search_frame.h"

#include "frame_ids.h"
#include "resource_text.h"

#include <QLabel>
#include <QVBoxLayout>

using namespace qvx::shell;

CQVXViewSearch::CQVXViewSearch(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("search_view"));
    label_ = new QLabel(this);
    label_->setAlignment(Qt::AlignCenter);
    label_->setWordWrap(true);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(label_);
    setFocusPolicy(Qt::StrongFocus);
    relocalise();
}

void CQVXViewSearch::search(const QString &text)
{
    search_text_ = text;
    relocalise();
}

void CQVXViewSearch::relocalise()
{
    // With no search text the label shows string 145; after a search it shows string 132, a line
    // break and the text.
    QString text = res_string(145);
    if (!search_text_.isEmpty())
        text = res_string(132) + QStringLiteral("\n") + search_text_;
    label_->setText(text);
    setAccessibleName(res_string(kStrSearchTitle));
}

CSearchFrame::CSearchFrame(QWidget *parent) : QMdiSubWindow(parent)
{
    setAttribute(Qt::WA_DeleteOnClose);
    view_ = new CQVXViewSearch(this);
    setWidget(view_);
    setWindowTitle(res_string(kStrSearchTitle));
}
