/*
 * CPgxViewADoc, the page-document object: its interfaces, loading a
 * document through the renderer, showing it in the host's window and
 * activation. The definitions of pgx_view_doc.h; the merged menu, the tool
 * bar and the commands they send are in pgx_view_doc_commands.cpp.
 */
#include "pgx_view_doc.h"

#include "pgx_commands.h"
#include "pgx_toolbar.h"
#include "renderer_calls.h"
#include "renderer_texts.h"
#include "menu_widgets.h"
#include "resource_manager.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QMenu>

#include <new>

namespace qvx::pgxview {

using namespace qvx::com;

namespace {

/* SetRect is not re-entered, by any object of the process: placing a
 * window can make the host place it again. */
bool set_rect_busy = false;

// OLEIVERB_PRIMARY is not in this list, so DoVerb sends it along the control's path even when a
// document site exists.
bool is_activating_verb(LONG verb)
{
    return verb == OLEIVERB_SHOW || verb == OLEIVERB_OPEN || verb == OLEIVERB_UIACTIVATE ||
        verb == OLEIVERB_INPLACEACTIVATE;
}

QRect to_qrect(const RECT &r) { return QRect(r.left, r.top, r.width(), r.height()); }

} // namespace

/* ---- the control's window ---- */

CPgxViewWindow::CPgxViewWindow(CPgxViewADoc *doc, QWidget *parent) : QWidget(parent), doc_(doc)
{
    setObjectName(QStringLiteral("pgx_view_window"));
    setAttribute(Qt::WA_NoSystemBackground, false);
    setAutoFillBackground(true);
    // Strong focus lets the window take the focus by click and by tab, and autofill paints its
    // background where no renderer window covers it.
    setFocusPolicy(Qt::StrongFocus);
    /* Made with the control's window: the renderer's window, a child of
     * this one. */
    open_renderer_window();
}

void CPgxViewWindow::open_renderer_window()
{
    // The renderer window of an earlier document is deleted first; when the QPointer is already
    // null, this deletes a null pointer, which does nothing.
    delete renderer_window_.data();
    install_renderer_texts(); /* the renderer's words in the interface's language */
    // A null result leaves no renderer window, and resizeEvent then has nothing to place.
    // Otherwise the window fills the client area at once, because resizeEvent runs only on later
    // size changes.
    if (void *w = renderer().winopen(this, doc_->view())) {
        renderer_window_ = static_cast<QWidget *>(w);
        renderer_window_->setGeometry(rect());
    }
}

bool CPgxViewWindow::event(QEvent *event)
{
    // Both page events are consumed here (the method returns true) and are not passed on to
    // QWidget.
    if (event->type() == static_cast<QEvent::Type>(WM_PGX_GOTO_PAGE)) {
        doc_->goto_page(static_cast<PgxGotoPageEvent *>(event)->page());
        return true;
    }
    if (event->type() == static_cast<QEvent::Type>(WM_PGX_PAGE_CHANGED)) {
        doc_->page_changed();
        return true;
    }
    return QWidget::event(event);
}

void CPgxViewWindow::resizeEvent(QResizeEvent *)
{
    /* On every resize the renderer's window fills the client area again
     * and takes the focus. */
    if (renderer_window_) {
        renderer_window_->setGeometry(rect());
        renderer_window_->setFocus();
    }
}

/* ---- object, references, interfaces ---- */

CPgxViewADoc::CPgxViewADoc(IUnknown *outer) : Aggregatable(outer) { }

CPgxViewADoc::~CPgxViewADoc()
{
    in_place_deactivate();
    /* A tool bar made by OnDocWindowActivate outlives UI activation. */
    destroy_toolbar();
    unmerge_menu();
    // The window, and the renderer window inside it, go before the view they show is given back to
    // the renderer; view_ is null when Load never ran.
    delete window_.data();
    if (view_)
        renderer().pgx_del_view(view_);
}

HRESULT CPgxViewADoc::create(IUnknown *outer, REFIID iid, void **object)
{
    // The last argument is S_OK only when the renderer loaded, and E_UNEXPECTED otherwise.
    return create_object(
        outer, iid, object, [](IUnknown *o) { return new (std::nothrow) CPgxViewADoc(o); },
        renderer_loaded() ? S_OK : E_UNEXPECTED);
}

IUnknown *CPgxViewADoc::find_interface(REFIID iid)
{
    if (iid == IID_IPgxViewADoc)
        return static_cast<IPgxViewADoc *>(this);
    if (iid == IID_IOleObject)
        return static_cast<IOleObject *>(this);
    if (iid == IID_IOleDocument)
        return static_cast<IOleDocument *>(this);
    if (iid == IID_IOleDocumentView)
        return static_cast<IOleDocumentView *>(this);
    // IOleWindow is answered with the IOleInPlaceObject pointer; an unknown IID gives null.
    if (iid == IID_IOleWindow || iid == IID_IOleInPlaceObject)
        return static_cast<IOleInPlaceObject *>(this);
    if (iid == IID_IOleInPlaceActiveObject)
        return static_cast<IOleInPlaceActiveObject *>(this);
    if (iid == IID_IPersistFile)
        return static_cast<IPersistFile *>(this);
    return nullptr;
}

// These three forward to the controlling unknown, so when the object is aggregated, the outer
// object's interfaces and reference count are the ones used.
HRESULT CPgxViewADoc::QueryInterface(REFIID iid, void **object) { return controlling()->QueryInterface(iid, object); }
ULONG CPgxViewADoc::AddRef() { return controlling()->AddRef(); }
ULONG CPgxViewADoc::Release() { return controlling()->Release(); }

/* ---- IPersistFile ---- */

HRESULT CPgxViewADoc::GetClassID(CLSID *clsid)
{
    if (!clsid)
        return E_POINTER;
    *clsid = CLSID_PgxViewADoc;
    return S_OK;
}

// The document is never edited, so it is never dirty; Save and SaveCompleted succeed without
// writing.
HRESULT CPgxViewADoc::IsDirty() { return S_FALSE; }

HRESULT CPgxViewADoc::Load(const char *file_name, DWORD)
{
    /* A document loaded again replaces the view (and its window). */
    if (view_) {
        renderer().pgx_del_view(view_);
        view_ = nullptr;
    }
    view_ = renderer().pgx_new_view(file_name);
    /* Shown already: the new document takes the window and the tool bar. */
    if (window_)
        window_->open_renderer_window();
    if (toolbar_) {
        destroy_toolbar();
        // The tool bar is made again rather than updated, so that its combo box gets the new page
        // count.
        create_toolbar(renderer().get_page_count(view_));
    }
    return S_OK; /* whatever the renderer answered: a null view shows its message */
}

HRESULT CPgxViewADoc::Save(const char *, bool) { return S_OK; }
HRESULT CPgxViewADoc::SaveCompleted(const char *) { return S_OK; }
HRESULT CPgxViewADoc::GetCurFile(char **) { return E_NOTIMPL; }

/* ---- IOleObject ---- */

HRESULT CPgxViewADoc::SetClientSite(IOleClientSite *site)
{
    if (site)
        site->AddRef();
    // The AddRef before adopt gives the object a reference of its own; a null site just clears the
    // stored one.
    client_site_ = ComPtr<IOleClientSite>::adopt(site);
    document_site_.reset();
    has_document_site_ = false;
    // A site that answers IOleDocumentSite makes DoVerb ask it to activate the view instead of
    // activating in place.
    if (site && succeeded(site->QueryInterface(IID_IOleDocumentSite, document_site_.put())) && document_site_)
        has_document_site_ = true;
    else
        document_site_.reset();
    return S_OK;
}

HRESULT CPgxViewADoc::GetClientSite(IOleClientSite **site)
{
    if (!site)
        return E_POINTER;
    *site = client_site_.get();
    if (*site)
        (*site)->AddRef();
    return S_OK;
}

HRESULT CPgxViewADoc::DoVerb(LONG verb, IOleClientSite *site, HWND, const RECT *position)
{
    if (has_document_site_ && is_activating_verb(verb)) {
        if (ui_active_)
            return S_OK;
        return document_site_->ActivateMe(nullptr);
    }
    /* The usual way of a control: its client site is also its in-place
     * site. */
    if (verb == OLEIVERB_HIDE) {
        ui_deactivate();
        if (window_)
            window_->hide();
        return S_OK;
    }
    // Verbs other than primary, hide and the four activating ones are refused.
    if (verb != OLEIVERB_PRIMARY && !is_activating_verb(verb))
        return E_NOTIMPL;
    // The in-place site is looked up once, from the verb's site or else the stored client site,
    // and kept for later verbs.
    if (!in_place_site_) {
        IOleClientSite *from = site ? site : client_site_.get();
        if (!from || failed(from->QueryInterface(IID_IOleInPlaceSite, in_place_site_.put())) || !in_place_site_) {
            in_place_site_.reset();
            return E_UNEXPECTED;
        }
    }
    if (position)
        position_ = *position;
    // OLEIVERB_INPLACEACTIVATE stops at in-place activation; primary, show, open and UI-activate
    // go on to merge the menu and make the tool bar.
    return verb == OLEIVERB_INPLACEACTIVATE ? in_place_activate() : ui_activate();
}

HRESULT CPgxViewADoc::Close(DWORD)
{
    // The view and the loaded document stay; only the sites are released.
    in_place_deactivate();
    in_place_site_.reset();
    client_site_.reset();
    document_site_.reset();
    has_document_site_ = false;
    return S_OK;
}

/* ---- IOleDocument ---- */

HRESULT CPgxViewADoc::CreateView(IOleInPlaceSite *site, void *stream, DWORD, IOleDocumentView **view)
{
    if (!view)
        return E_POINTER;
    *view = nullptr;
    // There is one view only: while a site is set, another CreateView fails. The view handed out
    // is this object, with one more reference.
    if (in_place_site_)
        return E_FAIL;
    if (site)
        SetInPlaceSite(site);
    if (stream)
        ApplyViewState(stream); /* not supported; the view starts as it is */
    *view = static_cast<IOleDocumentView *>(this);
    AddRef();
    return S_OK;
}

HRESULT CPgxViewADoc::GetDocMiscStatus(DWORD *status)
{
    if (!status)
        return E_POINTER;
    *status = DOCMISC_NOFILESUPPORT;
    return S_OK;
}

HRESULT CPgxViewADoc::EnumViews(IOleDocumentView **view)
{
    if (!view)
        return E_POINTER;
    *view = static_cast<IOleDocumentView *>(this);
    AddRef();
    return S_OK;
}

/* ---- IOleDocumentView ---- */

HRESULT CPgxViewADoc::SetInPlaceSite(IOleInPlaceSite *site)
{
    // Changing sites first takes the view out of both active states, so OnUIDeactivate and
    // OnInPlaceDeactivate reach the old site, which had the activations. Null only detaches.
    if (in_place_site_) {
        ui_deactivate();
        in_place_deactivate();
        in_place_site_.reset();
    }
    if (site) {
        site->AddRef();
        in_place_site_ = ComPtr<IOleInPlaceSite>::adopt(site);
    }
    return S_OK;
}

HRESULT CPgxViewADoc::GetInPlaceSite(IOleInPlaceSite **site)
{
    if (!site)
        return E_POINTER;
    *site = in_place_site_.get();
    if (*site)
        (*site)->AddRef();
    return S_OK;
}

HRESULT CPgxViewADoc::GetDocument(IUnknown **document)
{
    if (!document)
        return E_POINTER;
    *document = static_cast<IOleObject *>(this);
    AddRef();
    return S_OK;
}

HRESULT CPgxViewADoc::SetRect(const RECT *view)
{
    if (!view)
        return E_POINTER;
    // A nested SetRect, from this or any other object, returns S_OK at once; the rectangle serves
    // as both position and clip.
    if (set_rect_busy)
        return S_OK;
    set_rect_busy = true;
    HRESULT hr = SetObjectRects(view, view);
    set_rect_busy = false;
    return hr;
}

HRESULT CPgxViewADoc::GetRect(RECT *view)
{
    if (!view)
        return E_POINTER;
    *view = position_;
    return S_OK;
}

HRESULT CPgxViewADoc::SetRectComplex(const RECT *, const RECT *, const RECT *, const RECT *) { return E_NOTIMPL; }

HRESULT CPgxViewADoc::Show(bool show)
{
    if (show)
        return ui_active_ ? S_OK : in_place_activate();
    ui_deactivate();
    if (window_)
        window_->hide();
    return S_OK;
}

HRESULT CPgxViewADoc::UIActivate(bool activate)
{
    if (activate) {
        if (!in_place_site_)
            return E_UNEXPECTED;
        return ui_active_ ? S_OK : ui_activate();
    }
    // Menu and tool bar are removed even when the view is not UI-active, since OnDocWindowActivate
    // can make them without UI activation.
    unmerge_menu();
    destroy_toolbar();
    ui_deactivate();
    return S_OK;
}

HRESULT CPgxViewADoc::Open() { return E_NOTIMPL; }

HRESULT CPgxViewADoc::CloseView(DWORD)
{
    Show(false);
    // Detaching the site in-place deactivates the view, which deletes the window.
    return SetInPlaceSite(nullptr);
}

HRESULT CPgxViewADoc::SaveViewState(void *) { return E_NOTIMPL; }
HRESULT CPgxViewADoc::ApplyViewState(void *) { return E_NOTIMPL; }
HRESULT CPgxViewADoc::Clone(IOleInPlaceSite *, IOleDocumentView **) { return E_NOTIMPL; }

/* ---- IOleInPlaceObject / IOleInPlaceActiveObject ---- */

HRESULT CPgxViewADoc::GetWindow(HWND *window)
{
    if (!window)
        return E_POINTER;
    *window = window_.data();
    // The pointer is written even when null, and then the call reports E_FAIL.
    return window_ ? S_OK : E_FAIL;
}

HRESULT CPgxViewADoc::InPlaceDeactivate()
{
    in_place_deactivate();
    return S_OK;
}

HRESULT CPgxViewADoc::UIDeactivate()
{
    UIActivate(false);
    return S_OK;
}

HRESULT CPgxViewADoc::SetObjectRects(const RECT *position, const RECT *)
{
    if (!position)
        return E_POINTER;
    place_toolbar(nullptr);
    position_ = *position;
    if (window_)
        window_->setGeometry(to_qrect(position_));
    return S_OK;
}

HRESULT CPgxViewADoc::ReactivateAndUndo() { return E_NOTIMPL; }

/* Keys typed in the renderer's window reach it directly. The host offers
 * its own find keys here first (message: its QKeyEvent): Ctrl+F, F3 and
 * Shift+F3 go to the renderer's find, wherever the focus is in the host. */
HRESULT CPgxViewADoc::TranslateAccelerator(void *message)
{
    auto *event = static_cast<QEvent *>(message);
    // Only key presses and shortcut overrides are looked at; any other event is left to the host
    // with S_FALSE.
    if (!event || (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride))
        return S_FALSE;
    auto *key = static_cast<QKeyEvent *>(event);
    int code = 0;
    // The order decides a key that matches several sequences; for example, Shift+F3 matching
    // FindPrevious sends 'N'.
    if (key->matches(QKeySequence::Find))
        code = kKeyFind;
    else if (key->matches(QKeySequence::FindNext))
        code = kKeyFindNext;
    else if (key->matches(QKeySequence::FindPrevious))
        code = kKeyFindPrevious;
    // Without a window, the host keeps the key.
    if (!code || !window_)
        return S_FALSE;
    // A ShortcutOverride answered S_OK claims the key without sending it; the renderer gets the
    // code on the KeyPress that follows, so it is sent once.
    if (event->type() == QEvent::KeyPress)
        send_key(code);
    return S_OK;
}
HRESULT CPgxViewADoc::OnFrameWindowActivate(bool) { return S_OK; }
HRESULT CPgxViewADoc::EnableModeless(bool) { return S_OK; }

HRESULT CPgxViewADoc::OnDocWindowActivate(bool activate)
{
    if (activate) {
        if (!toolbar_) {
            merge_menu();
            /* The document's own page count: an empty combo box would leave
             * the pages unreachable from the tool bar. */
            create_toolbar(renderer().get_page_count(view_));
        }
    } else {
        destroy_toolbar();
        unmerge_menu();
    }
    return S_OK;
}

HRESULT CPgxViewADoc::ResizeBorder(const RECT *border, IOleInPlaceUIWindow *, bool)
{
    place_toolbar(border);
    return S_OK;
}

/* ---- activation ---- */

HRESULT CPgxViewADoc::in_place_activate()
{
    if (!in_place_site_)
        return E_UNEXPECTED;
    if (!in_place_active_) {
        // Only S_OK allows activation; S_FALSE refuses like an error.
        if (in_place_site_->CanInPlaceActivate() != S_OK)
            return E_FAIL;
        in_place_site_->OnInPlaceActivate();
        HWND parent = nullptr;
        in_place_site_->GetWindow(&parent);
        RECT position, clip;
        IOleInPlaceFrame *frame = nullptr;
        IOleInPlaceUIWindow *document_window = nullptr;
        in_place_site_->GetWindowContext(&frame, &document_window, &position, &clip);
        // The references handed out by GetWindowContext are adopted, not added to.
        frame_ = ComPtr<IOleInPlaceFrame>::adopt(frame);
        document_window_ = ComPtr<IOleInPlaceUIWindow>::adopt(document_window);
        // A rectangle with zero width and height keeps the position_ set earlier, for example by
        // DoVerb.
        if (position.width() > 0 || position.height() > 0)
            position_ = position;
        // The window is made once and moved under the site's window when that window changes.
        if (!window_)
            window_ = new CPgxViewWindow(this, parent);
        else if (parent && window_->parentWidget() != parent)
            window_->setParent(parent);
        window_->setGeometry(to_qrect(position_));
        in_place_active_ = true;
    }
    // The window is shown on every call, even when the view is already active.
    if (window_)
        window_->show();
    return S_OK;
}

HRESULT CPgxViewADoc::ui_activate()
{
    // UI activation always passes through in-place activation first, so the window exists before
    // the focus is set.
    HRESULT hr = in_place_activate();
    if (failed(hr))
        return hr;
    if (!ui_active_) {
        ui_active_ = true;
        in_place_site_->OnUIActivate();
        if (window_)
            window_->setFocus();
    }
    // This is checked apart from ui_active_, so a UI-active view whose tool bar was removed by
    // OnDocWindowActivate(false) gets it back.
    if (!toolbar_) {
        merge_menu();
        create_toolbar(renderer().get_page_count(view_));
    }
    return S_OK;
}

void CPgxViewADoc::ui_deactivate()
{
    if (!ui_active_)
        return;
    ui_active_ = false;
    destroy_toolbar();
    unmerge_menu();
    // The site hears OnUIDeactivate only for a real UI activation, because of the early return
    // above.
    if (in_place_site_)
        in_place_site_->OnUIDeactivate(false);
}

void CPgxViewADoc::in_place_deactivate()
{
    // UI deactivation comes first, so the site hears OnUIDeactivate before OnInPlaceDeactivate.
    ui_deactivate();
    if (!in_place_active_)
        return;
    in_place_active_ = false;
    // These run again because a tool bar made by OnDocWindowActivate can exist without UI
    // activation.
    destroy_toolbar();
    unmerge_menu();
    /* Destroying the control's window destroys the renderer's, its child. */
    delete window_.data();
    frame_.reset();
    document_window_.reset();
    if (in_place_site_)
        in_place_site_->OnInPlaceDeactivate();
}

} // namespace qvx::pgxview
