/*
 * CQVXView: the view of a topic window: the label "URL:", the address box
 * (its list is the URL history) and the browser below them.
 *
 * Package pages are shown at their internal addresses (qvfs_address.h);
 * everything the user or another pane sees is the "qvfs:" form.
 *
 * The URL history is the settings store's (CMruFile, owned by the main
 * frame and shared by all topic views): the address box is filled from it
 * and every top-level navigation puts its URL at its front, so the list
 * outlives the window and the run of the program.
 */
#ifndef QVX_SHELL_QVX_VIEW_H
#define QVX_SHELL_QVX_VIEW_H

#include <QFont>
#include <QPointer>
#include <QStringList>
#include <QWidget>

namespace qvx {
class CMruFile;
}

class CQVXDoc;
class CQVXPage;
class QComboBox;
class QLabel;
class QWebEngineView;

class CQVXView : public QWidget {
    Q_OBJECT
public:
    /* `history`: the settings store whose URL history the address box
     * shows and extends; it must outlive the view. Null keeps no history. */
    CQVXView(CQVXDoc *doc, qvx::CMruFile *history, QWidget *parent = nullptr);
    ~CQVXView() override;

    CQVXDoc *document() const { return doc_; }
    CQVXPage *page() const { return page_; }
    QWebEngineView *browser() const { return browser_; }

    /* Navigates to a "qvfs:" URL or any other URL. */
    void navigate(const QString &url);
    /* The page's URL in its visible form. */
    QString document_url() const;

    /* Marks `words` (case ignored), the search words of an opened result:
     * at once when the view shows `url` (or `url` is empty), and again when
     * the next load has finished if it shows `url` (or `url` is empty). */
    void highlight_words(const QStringList &words, const QString &url = QString());

    /* Zoom level 0 (smallest) ... 4 (largest). */
    void set_text_size(int level);
    int text_size() const { return text_size_; }

    bool back_enabled() const { return back_enabled_; }
    bool forward_enabled() const { return forward_enabled_; }

    /* Called for every navigation before it happens; false cancels it. */
    bool before_navigate(const QUrl &url, bool is_main_frame);
    /* A page asks for a new browser window. */
    CQVXView *new_window();

    /* True while page documents can be shown (the page viewer is there). */
    static void set_page_documents_available(bool available);

public slots:
    void go_back();
    void go_forward();
    void refresh();
    void stop();

signals:
    /* The page now shows another URL (the main frame's open-topic map). */
    void topic_changed(CQVXView *view);
    void command_state_changed();
    /* A page asked for a new window; the receiver makes one and sets *view. */
    void new_window_requested(CQVXView **view);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void on_title_changed(const QString &text);
    void on_url_changed(const QUrl &url);
    void refill_address_box();
    void layout_children();
    void mark_words(const QStringList &words);

    CQVXDoc *doc_;
    qvx::CMruFile *history_;
    QLabel *label_;
    QComboBox *address_box_;
    QFont font_;
    bool address_box_flag_ = false;
    int text_size_ = 2;
    bool forward_enabled_ = false;
    bool back_enabled_ = false;
    QWebEngineView *browser_;
    CQVXPage *page_;
    QStringList highlight_;  /* marked when the next load finishes ... */
    QString highlight_url_;  /* ... and shows this URL (empty: any) */
};

#endif
