/*
 * CPageDocumentHost: creates the registered document object for a bound page
 * document, places it over the browser, and routes keys and menus to it.
 */
#include "page_document_host.h"

#include "document_binding.h"
#include "loader.h"
#include "qvx_doc.h"
#include "qvx_page.h"
#include "qvx_view.h"

#include <QMainWindow>
#include <QMenu>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QResizeEvent>
#include <QWebEnginePage>
#include <QWebEngineView>

using namespace qvx::com;

namespace {

// Two URLs that differ only in "#anchor" count as the same page, both for the binding lookup and
// against url_.
QUrl without_fragment(const QUrl &url) { return url.adjusted(QUrl::RemoveFragment); }

} // namespace

CPageDocumentHost::CPageDocumentHost(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("page_document_host"));
    // The filled background lets the host cover the browser beneath it once it is shown.
    setAutoFillBackground(true);
    hide();
}

CPageDocumentHost *CPageDocumentHost::attach(CQVXView *view)
{
    /* Over the browser, in the widget that holds it (its geometry is the
     * browser's there). */
    auto *host = new CPageDocumentHost(view->browser()->parentWidget());
    host->view_ = view;
    view->browser()->installEventFilter(host);
    host->setGeometry(view->browser()->geometry());
    connect(view->page(), &QWebEnginePage::loadFinished, host, &CPageDocumentHost::on_load_finished);
    connect(view->page(), &QWebEnginePage::urlChanged, host, &CPageDocumentHost::on_url_changed);
    return host;
}

CPageDocumentHost::~CPageDocumentHost() { close_document(); }

bool CPageDocumentHost::eventFilter(QObject *watched, QEvent *event)
{
    if (view_ && watched == view_->browser() && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
        setGeometry(view_->browser()->geometry());
    // Returning false lets the browser handle its own resize and move as well.
    return false;
}

void CPageDocumentHost::on_load_finished(bool ok)
{
    const QUrl url = without_fragment(view_->page()->url());
    auto binding = ok ? DocumentBindings::instance().find(url) : std::nullopt;
    // A failed load, or a URL with no binding, closes any document shown.
    if (!binding) {
        close_document();
        return;
    }
    // A finished load of the page already open, for example with only another anchor, keeps the
    // document.
    if (has_document() && url == url_)
        return;
    close_document();
    // url_ and the title are set only when opening worked; after a failure url_ stays empty from
    // close_document.
    if (open_document(binding->clsid, binding->cache_file)) {
        url_ = url;
        view_->set_shown_title(binding->title);
    }
}

void CPageDocumentHost::on_url_changed(const QUrl &url)
{
    /* Navigating away closes the document. */
    if (has_document() && without_fragment(url) != url_)
        close_document();
}

bool CPageDocumentHost::open_document(const CLSID &clsid, const QString &file)
{
    ComPtr<IClassFactory> factory;
    if (failed(get_class_object(clsid, IID_IClassFactory, factory.put())) || !factory)
        return false;
    ComPtr<IOleObject> object;
    if (failed(factory->CreateInstance(nullptr, IID_IOleObject, object.put())) || !object)
        return false;
    // The client site is set before Load and cleared again when loading fails, so a failed object
    // keeps no pointer to this host.
    object->SetClientSite(static_cast<IOleClientSite *>(this));
    ComPtr<IPersistFile> persist;
    if (failed(object->QueryInterface(IID_IPersistFile, persist.put())) || !persist ||
        failed(persist->Load(file.toUtf8().constData(), 0))) {
        object->SetClientSite(nullptr);
        return false;
    }
    // object_ is kept only once the file has loaded; a failure after this point goes through
    // close_document, which also hides the host.
    object_ = object;
    if (view_)
        setGeometry(view_->browser()->geometry());
    // The host is placed, shown and raised before the verb, so document_rect measures its final
    // size.
    show();
    raise();
    const RECT rect = document_rect();
    if (failed(object_->DoVerb(OLEIVERB_SHOW, this, this, &rect))) {
        close_document();
        return false;
    }
    // Applied after the verb, so child widgets the document has made by then get the current
    // setting.
    apply_inverted();
    return true;
}

void CPageDocumentHost::set_inverted(bool on)
{
    // The setting is remembered, so documents opened later are inverted too.
    inverted_ = on;
    apply_inverted();
}

void CPageDocumentHost::apply_inverted()
{
    // findChildren searches all descendants, not only direct children.
    for (QWidget *pages : findChildren<QWidget *>(QStringLiteral("pgx_pages")))
        pages->setProperty("invertColours", inverted_);
}

void CPageDocumentHost::close_document()
{
    // Each member is cleared before its interface is called, so calls back into the host during
    // UIActivate, CloseView or Close find no document; the view is closed before the object.
    if (doc_view_) {
        ComPtr<IOleDocumentView> view = doc_view_;
        doc_view_.reset();
        view->UIActivate(false);
        view->CloseView(0);
    }
    if (object_) {
        ComPtr<IOleObject> object = object_;
        object_.reset();
        object->Close(0);
        object->SetClientSite(nullptr);
    }
    // An empty menu list takes any merged menus out of the menu bar.
    SetMenu(nullptr, 0, nullptr);
    border_space_ = {};
    url_.clear();
    hide();
}

bool CPageDocumentHost::translate_accelerator(QKeyEvent *event)
{
    if (!object_ || !event)
        return false;
    ComPtr<IOleInPlaceActiveObject> active;
    if (failed(object_->QueryInterface(IID_IOleInPlaceActiveObject, active.put())) || !active)
        return false;
    // Only S_OK counts as handled; with no document every key stays with the caller.
    return active->TranslateAccelerator(event) == S_OK;
}

HRESULT CPageDocumentHost::QueryInterface(REFIID iid, void **object)
{
    IUnknown *found = nullptr;
    // IUnknown maps to the IOleClientSite base, and each interface family maps to one base class.
    if (iid == IID_IUnknown || iid == IID_IOleClientSite)
        found = static_cast<IOleClientSite *>(this);
    else if (iid == IID_IOleDocumentSite)
        found = static_cast<IOleDocumentSite *>(this);
    else if (iid == IID_IOleWindow || iid == IID_IOleInPlaceSite)
        found = static_cast<IOleInPlaceSite *>(this);
    else if (iid == IID_IOleInPlaceUIWindow || iid == IID_IOleInPlaceFrame)
        found = static_cast<IOleInPlaceFrame *>(this);
    return hand_out(found, object);
}

HRESULT CPageDocumentHost::ActivateMe(IOleDocumentView *view)
{
    if (!object_)
        return E_UNEXPECTED;
    ComPtr<IOleDocumentView> shown;
    // The object either hands over its own view, which is given this host as its site, or passes
    // null, and the host asks its document for a new view.
    if (view) {
        view->AddRef();
        shown = ComPtr<IOleDocumentView>::adopt(view);
        shown->SetInPlaceSite(this);
    } else {
        ComPtr<IOleDocument> document;
        if (failed(object_->QueryInterface(IID_IOleDocument, document.put())) || !document)
            return E_NOINTERFACE;
        IOleDocumentView *made = nullptr;
        HRESULT hr = document->CreateView(this, nullptr, 0, &made);
        if (failed(hr))
            return hr;
        shown = ComPtr<IOleDocumentView>::adopt(made);
    }
    doc_view_ = shown;
    const RECT rect = document_rect();
    // The view gets its rectangle before it is shown, and it is UI-activated only when Show
    // succeeds; the first failing result is returned.
    doc_view_->SetRect(&rect);
    HRESULT hr = doc_view_->Show(true);
    if (succeeded(hr))
        hr = doc_view_->UIActivate(true);
    return hr;
}

HRESULT CPageDocumentHost::GetWindow(HWND *window)
{
    if (!window)
        return E_POINTER;
    *window = this;
    return S_OK;
}

HRESULT CPageDocumentHost::CanInPlaceActivate() { return S_OK; }
HRESULT CPageDocumentHost::OnInPlaceActivate() { return S_OK; }
HRESULT CPageDocumentHost::OnUIActivate() { return S_OK; }
// UI deactivation takes the merged menus out and drops the border space, as close_document does.
HRESULT CPageDocumentHost::OnUIDeactivate(bool)
{
    SetMenu(nullptr, 0, nullptr);
    border_space_ = {};
    return S_OK;
}
HRESULT CPageDocumentHost::OnInPlaceDeactivate() { return S_OK; }

HRESULT CPageDocumentHost::GetWindowContext(IOleInPlaceFrame **frame, IOleInPlaceUIWindow **document, RECT *position,
                                            RECT *clip)
{
    // The host is its own frame and names no separate document window; the position and the clip
    // are both document_rect, in host coordinates.
    if (frame)
        *frame = static_cast<IOleInPlaceFrame *>(this);
    if (document)
        *document = nullptr;
    const RECT rect = document_rect();
    if (position)
        *position = rect;
    if (clip)
        *clip = rect;
    return S_OK;
}

HRESULT CPageDocumentHost::GetBorder(RECT *border)
{
    if (!border)
        return E_POINTER;
    *border = RECT{0, 0, width(), height()};
    return S_OK;
}

HRESULT CPageDocumentHost::RequestBorderSpace(const BORDERWIDTHS *widths)
{
    // A null request asks for no space and is granted.
    if (!widths)
        return S_OK;
    // For example, on a host 400 wide, left 250 plus right 200 makes 450, which is refused.
    if (widths->left < 0 || widths->top < 0 || widths->right < 0 || widths->bottom < 0 ||
        widths->left + widths->right > width() || widths->top + widths->bottom > height())
        return INPLACE_E_NOTOOLSPACE;
    return S_OK;
}

HRESULT CPageDocumentHost::SetBorderSpace(const BORDERWIDTHS *widths)
{
    if (widths && failed(RequestBorderSpace(widths)))
        return INPLACE_E_NOTOOLSPACE;
    // Null means no border on any side.
    const BORDERWIDTHS space = widths ? *widths : BORDERWIDTHS{};
    // An unchanged border returns without moving the view.
    if (space == border_space_)
        return S_OK;
    border_space_ = space;
    place_document();
    return S_OK;
}

HRESULT CPageDocumentHost::SetMenu(QMenu *const *popups, int count, HWND)
{
    menus_.clear();
    // Null entries are skipped; a null array or a count of 0 leaves the list empty.
    for (int i = 0; popups && i < count; ++i)
        if (popups[i])
            menus_.append(popups[i]);
    watch_window();
    QMdiArea *area = window_ ? window_->mdiArea() : nullptr;
    // The menus are shown only when this topic window is the active child, or when there is no
    // area or no active child to compare with.
    show_menus(!area || !area->currentSubWindow() || area->currentSubWindow() == window_);
    return S_OK;
}

void CPageDocumentHost::watch_window()
{
    // window_ is looked up once, so the activation handler is connected only once.
    if (window_)
        return;
    for (QWidget *w = parentWidget(); w; w = w->parentWidget())
        if (auto *sub = qobject_cast<QMdiSubWindow *>(w)) {
            window_ = sub;
            if (QMdiArea *area = sub->mdiArea())
                /* Another topic window becoming active takes the menus out;
                 * the whole area losing the focus (null) changes nothing. */
                connect(area, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow *active) {
                    if (active)
                        show_menus(active == window_);
                });
            return;
        }
}

void CPageDocumentHost::show_menus(bool show)
{
    QMenuBar *bar = menu_bar();
    // Every call first undoes the last merge; QPointer skips actions already deleted.
    for (const QPointer<QAction> &action : std::as_const(merged_))
        if (action && bar)
            bar->removeAction(action);
    merged_.clear();
    for (const QPointer<QAction> &action : std::as_const(help_added_))
        if (action && help_menu_) {
            help_menu_->removeAction(action);
            // Only the separators this host added through addSeparator are deleted; the document's
            // own items are just taken out, since their menus own them.
            if (action->isSeparator() && action->parent() == help_menu_)
                delete action.data();
        }
    help_added_.clear();
    help_menu_ = nullptr;
    if (!show || !bar || menus_.isEmpty())
        return;
    /* After the menu bar's first menu; hosts in other topic windows have
     * taken theirs out when their windows became inactive. The object's
     * Help group goes into the frame's own Help menu, the last one, after
     * a separator: one Help menu, not two. */
    const QList<QAction *> top = bar->actions();
    // With a bar of File, View and Help, document menus go between File and View, and a Help group
    // is merged into Help; with fewer than two menus, before is null, insertMenu appends, and
    // nothing is merged into Help.
    QAction *before = top.size() > 1 ? top.at(1) : nullptr;
    QMenu *frame_help = top.size() > 1 ? top.last()->menu() : nullptr;
    for (const QPointer<QMenu> &menu : std::as_const(menus_)) {
        if (!menu)
            continue;
        if (frame_help && menu->property(qvx::com::kMenuGroupProperty).toString() == qvx::com::kMenuGroupHelp) {
            help_menu_ = frame_help;
            help_added_.append(frame_help->addSeparator());
            for (QAction *item : menu->actions()) {
                frame_help->addAction(item);
                help_added_.append(item);
            }
            continue;
        }
        // Every menu goes before the same action, so the menus keep their order; the returned
        // actions are kept for removal.
        merged_.append(bar->insertMenu(before, menu));
    }
}

RECT CPageDocumentHost::document_rect() const
{
    // qMax keeps the rectangle from turning inside out: width 100 with left and right borders of
    // 60 each gives right edge max(60, 40) = 60, so the width is 0.
    return RECT{border_space_.left, border_space_.top, qMax(border_space_.left, width() - border_space_.right),
                qMax(border_space_.top, height() - border_space_.bottom)};
}

void CPageDocumentHost::place_document()
{
    if (!doc_view_)
        return;
    const RECT rect = document_rect();
    doc_view_->SetRect(&rect);
}

void CPageDocumentHost::resizeEvent(QResizeEvent *)
{
    if (!object_)
        return;
    ComPtr<IOleInPlaceActiveObject> active;
    if (succeeded(object_->QueryInterface(IID_IOleInPlaceActiveObject, active.put())) && active) {
        const RECT border{0, 0, width(), height()};
        // The object is told the whole host area as its border, so it can ask for border space
        // again, and then the view is placed.
        active->ResizeBorder(&border, static_cast<IOleInPlaceFrame *>(this), true);
    }
    place_document();
}

QMenuBar *CPageDocumentHost::menu_bar() const
{
    auto *main = qobject_cast<QMainWindow *>(window());
    // Without a QMainWindow at the top there is no bar, and show_menus merges nothing.
    return main ? main->menuBar() : nullptr;
}
