/*
 * CPgxViewADoc: the page-document object. It receives a document through
 * IPersistFile::Load, opens it with the renderer (pgx_new_view) and shows
 * it inside the host's window as a document object: the control's window
 * (CPgxViewWindow, a child of the in-place site's window) holds the
 * renderer's window, which fills it; while UI-active the object puts its
 * tool bar (CPgxToolBar) into the top 30 pixels of the frame's border and
 * its menu 203 into the frame's menu bar.
 *
 * The commands of the tool bar send key codes to the renderer and then
 * bring the buttons and the page combo box in step with the renderer's
 * page and zoom (on_command, goto_page, page_changed).
 *
 * Everything runs on the GUI thread. The object may be aggregated; it
 * destroys its window and closes the renderer's view with its last
 * reference.
 */
#ifndef QVX_PGXVIEW_PGX_VIEW_DOC_H
#define QVX_PGXVIEW_PGX_VIEW_DOC_H

#include "com_server.h"
#include "document_object.h"
#include "pgxdll.h"
#include "pgxview.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <vector>

class QMenu;

namespace qvx::pgxview {

class CPgxToolBar;
class CPgxViewADoc;

/* The object's own interface: no methods besides those of IUnknown. */
class IPgxViewADoc : public com::IUnknown {
protected:
    ~IPgxViewADoc() = default;
};

/* The control's window: creates the renderer's window for the view and
 * keeps it filling the client area; receives WM_PGX_GOTO_PAGE and
 * WM_PGX_PAGE_CHANGED. */
class CPgxViewWindow : public QWidget {
    Q_OBJECT
public:
    CPgxViewWindow(CPgxViewADoc *doc, QWidget *parent);
    QWidget *renderer_window() const { return renderer_window_; }
    /* (Re)makes the renderer's window for the object's current view. */
    void open_renderer_window();

protected:
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    CPgxViewADoc *doc_;
    QPointer<QWidget> renderer_window_;
};

class CPgxViewADoc final : public IPgxViewADoc,
                           public com::IOleObject,
                           public com::IOleDocument,
                           public com::IOleDocumentView,
                           public com::IOleInPlaceObject,
                           public com::IOleInPlaceActiveObject,
                           public com::IPersistFile,
                           public com::Aggregatable<CPgxViewADoc> {
public:
    /* Makes an object and hands out interface `iid` of it (for an
     * aggregated object only IID_IUnknown, its inner unknown). */
    static com::HRESULT create(com::IUnknown *outer, com::REFIID iid, void **object);

    /* IUnknown (delegating when aggregated) */
    com::HRESULT QueryInterface(com::REFIID iid, void **object) override;
    com::ULONG AddRef() override;
    com::ULONG Release() override;

    /* IOleObject */
    com::HRESULT SetClientSite(com::IOleClientSite *site) override;
    com::HRESULT GetClientSite(com::IOleClientSite **site) override;
    com::HRESULT DoVerb(com::LONG verb, com::IOleClientSite *site, com::HWND parent,
                        const com::RECT *position) override;
    com::HRESULT Close(com::DWORD save_option) override;

    /* IOleDocument */
    com::HRESULT CreateView(com::IOleInPlaceSite *site, void *stream, com::DWORD reserved,
                            com::IOleDocumentView **view) override;
    com::HRESULT GetDocMiscStatus(com::DWORD *status) override;
    com::HRESULT EnumViews(com::IOleDocumentView **view) override;

    /* IOleDocumentView */
    com::HRESULT SetInPlaceSite(com::IOleInPlaceSite *site) override;
    com::HRESULT GetInPlaceSite(com::IOleInPlaceSite **site) override;
    com::HRESULT GetDocument(com::IUnknown **document) override;
    com::HRESULT SetRect(const com::RECT *view) override;
    com::HRESULT GetRect(com::RECT *view) override;
    com::HRESULT SetRectComplex(const com::RECT *, const com::RECT *, const com::RECT *, const com::RECT *) override;
    com::HRESULT Show(bool show) override;
    com::HRESULT UIActivate(bool activate) override;
    com::HRESULT Open() override;
    com::HRESULT CloseView(com::DWORD reserved) override;
    com::HRESULT SaveViewState(void *stream) override;
    com::HRESULT ApplyViewState(void *stream) override;
    com::HRESULT Clone(com::IOleInPlaceSite *site, com::IOleDocumentView **view) override;

    /* IOleWindow (both in-place interfaces) */
    com::HRESULT GetWindow(com::HWND *window) override;

    /* IOleInPlaceObject */
    com::HRESULT InPlaceDeactivate() override;
    com::HRESULT UIDeactivate() override;
    com::HRESULT SetObjectRects(const com::RECT *position, const com::RECT *clip) override;
    com::HRESULT ReactivateAndUndo() override;

    /* IOleInPlaceActiveObject */
    com::HRESULT TranslateAccelerator(void *message) override;
    com::HRESULT OnFrameWindowActivate(bool activate) override;
    com::HRESULT OnDocWindowActivate(bool activate) override;
    com::HRESULT ResizeBorder(const com::RECT *border, com::IOleInPlaceUIWindow *window, bool frame_window) override;
    com::HRESULT EnableModeless(bool enable) override;

    /* IPersistFile */
    com::HRESULT GetClassID(com::CLSID *clsid) override;
    com::HRESULT IsDirty() override;
    com::HRESULT Load(const char *file_name, com::DWORD mode) override;
    com::HRESULT Save(const char *file_name, bool remember) override;
    com::HRESULT SaveCompleted(const char *file_name) override;
    com::HRESULT GetCurFile(char **file_name) override;

    /* The tool bar's commands; `toolbar` is the tool bar that sent the
     * command, null for one from the menu (then no button changes). */
    void on_command(int command, CPgxToolBar *toolbar);
    /* WM_PGX_GOTO_PAGE and WM_PGX_PAGE_CHANGED of the control's window. */
    void goto_page(int page);
    void page_changed();

    pgx_view view() const { return view_; }

private:
    friend class com::Aggregatable<CPgxViewADoc>;

    explicit CPgxViewADoc(com::IUnknown *outer);
    ~CPgxViewADoc();

    /* The interface `iid` (not IID_IUnknown), without a reference; null
     * when the object has none. */
    com::IUnknown *find_interface(com::REFIID iid);

    com::HRESULT in_place_activate();
    com::HRESULT ui_activate();
    void ui_deactivate();
    void in_place_deactivate();
    /* Menu 203 into the frame's menu bar, and back out. */
    void merge_menu();
    void unmerge_menu();
    /* The tool bar for a document of page_count pages in the frame's border
     * space; nothing when the frame refuses the space. */
    void create_toolbar(int page_count);
    void destroy_toolbar();
    /* Moves the tool bar to the top of `border` (null: the frame's border),
     * asking for the border space again; false when the frame refuses. */
    bool place_toolbar(const com::RECT *border);
    void refresh_page_buttons(CPgxToolBar *toolbar);
    void send_key(int key);

    pgx_view view_ = nullptr;
    QPointer<CPgxViewWindow> window_;
    com::ComPtr<com::IOleClientSite> client_site_;
    com::ComPtr<com::IOleDocumentSite> document_site_;
    bool has_document_site_ = false;
    com::ComPtr<com::IOleInPlaceSite> in_place_site_;
    com::ComPtr<com::IOleInPlaceFrame> frame_;
    com::ComPtr<com::IOleInPlaceUIWindow> document_window_;
    bool in_place_active_ = false;
    bool ui_active_ = false;
    com::RECT position_;
    QPointer<CPgxToolBar> toolbar_;
    std::vector<std::unique_ptr<QMenu>> merged_menus_;
};

} // namespace qvx::pgxview

#endif
