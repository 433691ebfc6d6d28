/*
 * CChildFrame: the MDI child window of a topic: it owns the topic's
 * document and view, shows the document's title, and closes when its view
 * asks (a window a page opened only for a link that went outside).
 */
#ifndef QVX_SHELL_CHILD_FRAME_H
#define QVX_SHELL_CHILD_FRAME_H

#include <QMdiSubWindow>

namespace qvx {
class CMruFile;
}

class CQVXDoc;
class CQVXView;

class CChildFrame : public QMdiSubWindow {
    Q_OBJECT
public:
    /* `history`: the settings store whose URL history the view keeps. */
    explicit CChildFrame(qvx::CMruFile *history, QWidget *parent = nullptr);

    CQVXDoc *document() const { return doc_; }
    CQVXView *view() const { return view_; }

signals:
    /* The document is about to close (the main frame drops it from its
     * open-topic map). */
    void document_closing(CChildFrame *frame);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    CQVXDoc *doc_;
    CQVXView *view_;
};

#endif
