/*
 * CQVXPage: the browser page of a topic view. It hands every navigation to
 * its view before it happens (history, page documents, links that go
 * outside), and asks the view for a new topic window when a page opens
 * one (a link with a target of its own, window.open).
 */
#ifndef QVX_SHELL_QVX_PAGE_H
#define QVX_SHELL_QVX_PAGE_H

#include <QWebEnginePage>

class CQVXView;

class CQVXPage : public QWebEnginePage {
    Q_OBJECT
public:
    CQVXPage(QWebEngineProfile *profile, CQVXView *view);

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool is_main_frame) override;
    QWebEnginePage *createWindow(WebWindowType type) override;
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString &, int, const QString &) override { }

private:
    CQVXView *view_;
};

#endif
