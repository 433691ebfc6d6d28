/*
 * CPageDocumentHost: shows page documents (and any document whose content
 * type has a document object registered) inside a topic view, in place of
 * the browser.
 *
 * The host of a topic view lies over its browser. When the browser has loaded the
 * host page of a bound document (bridge/document_binding.h), the host
 * creates the class registered for the document's content type, loads it
 * with the temporary copy and activates it in place: it is the object's
 * client and document site, its in-place site (the object's window goes
 * below the border space) and its frame (30 pixels of border space at the
 * top for the object's tool bar; the object's menus go into the main
 * window's menu bar after its first menu, its Help group into the main
 * window's Help menu after a separator, while the document is shown and
 * its topic window is the active one).
 * When the browser goes to another address the document is closed and the
 * browser shows again, so back and forward move across documents and pages
 * alike. The topic's title is the binding's (metadata title, else file
 * name).
 */
#ifndef QVX_SHELL_PAGE_DOCUMENT_HOST_H
#define QVX_SHELL_PAGE_DOCUMENT_HOST_H

#include "document_object.h"

#include <QList>
#include <QPointer>
#include <QUrl>
#include <QWidget>

class CQVXView;
class QAction;
class QKeyEvent;
class QMdiSubWindow;
class QMenu;
class QMenuBar;

class CPageDocumentHost : public QWidget,
                          public qvx::com::IOleClientSite,
                          public qvx::com::IOleDocumentSite,
                          public qvx::com::IOleInPlaceSite,
                          public qvx::com::IOleInPlaceFrame {
    Q_OBJECT
public:
    /* A host inside `parent`, hidden until a document is shown. */
    explicit CPageDocumentHost(QWidget *parent);
    ~CPageDocumentHost() override;

    /* A host over the browser of a topic view (a child of the view) that
     * shows the bound documents the browser loads. */
    static CPageDocumentHost *attach(CQVXView *view);

    /* Shows `file` with the object registered for `clsid`; false (and the
     * browser stays) when the class cannot be made or refuses the file. */
    bool open_document(const qvx::com::CLSID &clsid, const QString &file);
    /* Deactivates and releases the document; the browser shows again. */
    void close_document();
    bool has_document() const { return static_cast<bool>(object_); }
    /* The address whose document is shown. */
    QUrl document_url() const { return url_; }
    /* Pages drawn with their colours inverted (the page viewer's pages
     * area, named "pgx_pages", told through its property "invertColours");
     * kept for the documents shown later. */
    void set_inverted(bool on);
    bool inverted() const { return inverted_; }
    /* Offers a key of the topic window (its Ctrl+F, F3, ...) to the shown
     * document first; true when the document took it. */
    bool translate_accelerator(QKeyEvent *event);

    /* IUnknown: the host is owned by its parent widget and counts no
     * references (an object its owner keeps alive, com.h). */
    qvx::com::HRESULT QueryInterface(qvx::com::REFIID iid, void **object) override;
    qvx::com::ULONG AddRef() override { return 1; }
    qvx::com::ULONG Release() override { return 1; }

    /* IOleDocumentSite */
    qvx::com::HRESULT ActivateMe(qvx::com::IOleDocumentView *view) override;

    /* IOleWindow (site and frame: this widget) */
    qvx::com::HRESULT GetWindow(qvx::com::HWND *window) override;

    /* IOleInPlaceSite */
    qvx::com::HRESULT CanInPlaceActivate() override;
    qvx::com::HRESULT OnInPlaceActivate() override;
    qvx::com::HRESULT OnUIActivate() override;
    qvx::com::HRESULT GetWindowContext(qvx::com::IOleInPlaceFrame **frame, qvx::com::IOleInPlaceUIWindow **document,
                                       qvx::com::RECT *position, qvx::com::RECT *clip) override;
    qvx::com::HRESULT OnUIDeactivate(bool undoable) override;
    qvx::com::HRESULT OnInPlaceDeactivate() override;

    /* IOleInPlaceUIWindow / IOleInPlaceFrame */
    qvx::com::HRESULT GetBorder(qvx::com::RECT *border) override;
    qvx::com::HRESULT RequestBorderSpace(const qvx::com::BORDERWIDTHS *widths) override;
    qvx::com::HRESULT SetBorderSpace(const qvx::com::BORDERWIDTHS *widths) override;
    qvx::com::HRESULT SetMenu(QMenu *const *popups, int count, qvx::com::HWND active_object) override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void on_load_finished(bool ok);
    void on_url_changed(const QUrl &url);
    /* The document's place: the host less the border space. */
    qvx::com::RECT document_rect() const;
    void place_document();
    QMenuBar *menu_bar() const;
    /* The object's menus are in the menu bar only while the topic window
     * is the active one (a host outside a topic window: always). */
    void watch_window();
    void show_menus(bool show);
    void apply_inverted();

    CQVXView *view_ = nullptr;
    QUrl url_;
    qvx::com::ComPtr<qvx::com::IOleObject> object_;
    qvx::com::ComPtr<qvx::com::IOleDocumentView> doc_view_;
    qvx::com::BORDERWIDTHS border_space_;
    QList<QPointer<QMenu>> menus_;        /* the object's popups while merged */
    QList<QPointer<QAction>> merged_;     /* their entries in the menu bar */
    QPointer<QMenu> help_menu_;           /* the frame's Help menu ... */
    QList<QPointer<QAction>> help_added_; /* ... and what was added to it */
    QPointer<QMdiSubWindow> window_;      /* the topic window, once found */
    bool inverted_ = false;
};

#endif
