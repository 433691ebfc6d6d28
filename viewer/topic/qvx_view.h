/*
 * CQVXView: the view of a topic window: the painted label "URL:", the
 * address box (its list is the URL history), the content area with the
 * browser, and the find bar under it.
 *
 * Package pages are shown at their internal addresses (qvfs_address.h);
 * everything the user or another pane sees is the "qvfs:" form.
 *
 * The URL history is the settings store's (CMruFile, owned by the main
 * frame and shared by all topic views): the address box is filled from it
 * and every navigation of the page itself (not of a frame inside it) puts
 * its URL at its front, so the list outlives the window and the run of the
 * program. The address box completes what is typed from the same list
 * (any part of an entry, without regard to case).
 *
 * The content area is a stack: the browser is its first widget; a viewer
 * of another kind of document can be added to content_stack() and raised
 * there while the address box and the find bar stay as they are.
 *
 * What the address box takes (address_input.h): a package address or a URL
 * is navigated to; other text is searched for in the packages' full text
 * (full_text_search). Links to "http:", "https:" and "mailto:" go to the
 * desktop's browser or mail program, never into the window, and only when
 * the user asked: an address typed or chosen, or a link clicked within
 * kUserGestureMs of the user's click or key on the page. A page that goes
 * there by itself (script, form, redirect, a frame) is refused, and so is
 * every navigation of a page to "file:" and the other schemes the profile
 * blocks (protocol_bridge.h). A page moves between package pages freely.
 *
 * Copying from pages: while page copying is not allowed (the default) the
 * page has no context menu and Ctrl+C on it does nothing; the address box
 * and the find bar keep both. When it is allowed, the page's context menu
 * holds Copy and Select All and Ctrl+C copies.
 */
#ifndef QVX_SHELL_QVX_VIEW_H
#define QVX_SHELL_QVX_VIEW_H

#include <QElapsedTimer>
#include <QFont>
#include <QHash>
#include <QKeySequence>
#include <QPointer>
#include <QUrl>
#include <QWebEnginePage>
#include <QStringList>
#include <QWidget>

#include <functional>

namespace qvx {
class CMruFile;
}

class CFindBar;
class CPageDocumentHost;
class CQVXDoc;
class CQVXPage;
class QComboBox;
class QCompleter;
class QLabel;
class QPrinter;
class QStackedLayout;
class QWebEngineLoadingInfo;
class QWebEngineView;

class CQVXView : public QWidget {
    Q_OBJECT
public:
    /* The zoom factor of each text size level 0 (smallest) ... 4 (largest). */
    static constexpr qreal kZoom[5] = {0.7, 0.85, 1.0, 1.2, 1.45};
    static constexpr int kDefaultTextSize = 2;
    /* How long the user's click or key on a page lets a link leave for
     * the desktop (the engine's own span of a user's activation). */
    static constexpr qint64 kUserGestureMs = 5000;

    /* `history`: the settings store whose URL history the address box
     * shows and extends; it must outlive the view. Null keeps no history. */
    CQVXView(CQVXDoc *doc, qvx::CMruFile *history, QWidget *parent = nullptr);
    ~CQVXView() override;

    CQVXDoc *document() const { return doc_; }
    CQVXPage *page() const { return page_; }
    QWebEngineView *browser() const { return browser_; }
    QComboBox *address_box() const { return address_box_; }
    CFindBar *find_bar() const { return find_bar_; }
    /* The content area: the browser is widget 0. */
    QStackedLayout *content_stack() const { return content_stack_; }

    /* Navigates to a "qvfs:" URL or any other URL. */
    void navigate(const QString &url);
    /* The page's URL in its visible form. */
    QString document_url() const;
    /* What Enter in the address box does with `text`: navigates to a
     * package address or URL, or asks for a full-text search of words. */
    void run_address_text(const QString &text);

    /* Marks `words` (case ignored), the search words of an opened result:
     * at once when the view shows `url` (or `url` is empty), and again when
     * the next load has finished if it shows `url` (or `url` is empty). The
     * page scrolls to the first mark; F3 and Shift+F3 (with nothing in the
     * find bar) go to the next and previous mark; Back or Forward to the
     * page marks the words again, where the reader left the page. */
    void highlight_words(const QStringList &words, const QString &url = QString());

    /* Zoom level 0 (smallest) ... 4 (largest): the page's zoom factor is
     * kZoom[level], kept across navigations. */
    void set_text_size(int level);
    int text_size() const { return text_size_; }

    bool back_enabled() const { return back_enabled_; }
    bool forward_enabled() const { return forward_enabled_; }

    /* Called for every navigation before it happens; false cancels it. */
    bool before_navigate(const QUrl &url, bool is_main_frame,
                         QWebEnginePage::NavigationType type = QWebEnginePage::NavigationTypeTyped);
    /* A page asks for a new browser window: an ordinary topic window made
     * by the frame (new_window_requested), or null. */
    CQVXView *new_window();

    /* Find in page: shows the find bar / searches its text. */
    void show_find_bar();
    void find(const QString &text, bool backward);
    /* Ctrl+F (Find), F3 (FindNext), Shift+F3 (FindPrevious): the page
     * document's own find while one is shown, else the find bar's. */
    void find_key(QKeySequence::StandardKey which);
    /* What shows page documents over the browser. */
    CPageDocumentHost *page_host() const { return page_host_; }
    /* The topic's title given by what shows it (a page document's file
     * name): a title still on its way from the host page's metadata is
     * stale from now on. */
    void set_shown_title(const QString &title);

    /* Printing: the print dialog, then the page on the chosen printer;
     * print preview; and the page on `printer` without a dialog (`done`
     * gets the outcome; false at once while another print of this view
     * runs). The printer settings are shared by all topic windows. */
    void print();
    void print_preview();
    static void page_setup(QWidget *parent);
    void print_document(QPrinter *printer, std::function<void(bool)> done);

    /* True while page documents can be shown (the page viewer is there):
     * until then a URL ending in ".pdf" is refused. */
    static void set_page_documents_available(bool available);
    static bool page_documents_available();
    /* Selecting and copying from pages (the option); off by default. */
    static void set_page_copy_allowed(bool allowed);
    static bool page_copy_allowed();

    /* Dark pages (dark_pages.h): web pages darkened and page documents
     * inverted in this view. A new view starts with the default, which
     * the frame keeps equal to "the dark skin is on". */
    void set_dark_pages(bool on);
    bool dark_pages() const { return dark_pages_; }
    static void set_dark_pages_default(bool on);
    static bool dark_pages_default();

    /* Retitles the find bar and menus from the current resource manager. */
    void relocalise();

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
    /* The address box holds words to search for. */
    void full_text_search(const QString &text);
    /* The pointer is over a link to `url` (empty: over none). */
    void link_hovered(const QString &url);
    /* A navigation the page made by itself was refused (an outside
     * address without the user's click, a file, a blocked scheme). */
    void navigation_refused(const QUrl &url);
    /* The window should close (a window a page opened only to go outside). */
    void close_requested();
    /* Ctrl+C or a selection on the page while page copying is off. */
    void copy_refused();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void on_title_changed(const QString &text);
    /* Shows `title` unless a newer title request than `request` came. */
    void apply_title(quint64 request, const QString &title);
    void on_url_changed(const QUrl &url);
    void on_loading_changed(const QWebEngineLoadingInfo &info);
    void update_command_state();
    void show_page_menu(const QPoint &pos);
    void refill_address_box();
    void layout_children();
    /* Marks `words` in the page shown and keeps them for it; scroll: the
     * first mark becomes the current one and is scrolled to. */
    void mark_words(const QStringList &words, bool scroll);
    /* F3 and Shift+F3 with nothing to find: the next or previous mark. */
    void step_marks(bool backward);
    bool user_gesture_recent() const;

    CQVXDoc *doc_;
    qvx::CMruFile *history_;
    QLabel *label_;
    QComboBox *address_box_;
    QCompleter *completer_;
    QFont font_;
    bool address_box_flag_ = false;
    quint64 title_request_ = 0; /* counts the page's title changes */
    int text_size_ = kDefaultTextSize;
    bool dark_pages_ = false;
    bool forward_enabled_ = false;
    bool back_enabled_ = false;
    QWidget *content_;
    QStackedLayout *content_stack_;
    QWebEngineView *browser_;
    CQVXPage *page_;
    CFindBar *find_bar_;
    CPageDocumentHost *page_host_ = nullptr;
    /* Opened by a page and not yet navigated. */
    bool opened_by_page_ = false;
    /* The last navigation of the page was refused here (no failure page). */
    QUrl refused_;
    /* Since the user's last click or key on the page (invalid: none). */
    QElapsedTimer last_user_input_;
    bool printing_ = false;
    QStringList highlight_; /* marked when the next load finishes ... */
    QString highlight_url_; /* ... and shows this URL (empty: any) */
    /* The words marked in each page (kMarkedPages pages at most), marked
     * again when Back or Forward comes to the page. */
    static constexpr int kMarkedPages = 50;
    QHash<QString, QStringList> marked_pages_;
    bool back_forward_ = false; /* the main frame's navigation is Back or Forward */
    unsigned find_serial_ = 0;  /* of the latest search in the page */
};

#endif
