/*
 * The search window: the MDI child of the "Search" template, holding the
 * full-text search view (viewer/search). It is always the first MDI child.
 */
#ifndef QVX_SHELL_SEARCH_FRAME_H
#define QVX_SHELL_SEARCH_FRAME_H

#include "qvx_view_search.h"

#include <QMdiSubWindow>

class CSearchFrame : public QMdiSubWindow {
    Q_OBJECT
public:
    explicit CSearchFrame(QWidget *parent = nullptr);
    CQVXViewSearch *view() const { return view_; }

private:
    CQVXViewSearch *view_;
};

#endif
