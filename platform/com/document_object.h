/*
 * Interfaces of document objects: a component that shows a whole document
 * inside a host's window (the page viewer inside a topic window), reduced
 * to what hosting one needs.
 *
 * The host offers sites: a client site (IOleClientSite) that also answers
 * IOleDocumentSite, an in-place site (IOleInPlaceSite) for the view, and a
 * frame (IOleInPlaceFrame) with border space for a tool bar and a menu bar
 * the object may add its menus to. The object offers IOleObject,
 * IPersistFile (how it receives its document), IOleDocument (its view),
 * IOleDocumentView (activation and placement), IOleInPlaceObject and
 * IOleInPlaceActiveObject.
 *
 * Sequence of one document: the host makes the object through the class
 * factory, calls SetClientSite and IPersistFile::Load, then DoVerb; the
 * object asks the document site to ActivateMe; the host calls CreateView
 * with its in-place site, SetRect, Show(true) and UIActivate(true). To
 * close: UIActivate(false), CloseView, Close, Release.
 *
 * Windows are the host's Qt widgets (both sides live in one process and
 * link the same Qt); they are only named here, so this header needs no Qt.
 * Rectangles are in the pixels of the window they belong to. Texts are
 * UTF-8.
 */
#ifndef QVX_COM_DOCUMENT_OBJECT_H
#define QVX_COM_DOCUMENT_OBJECT_H

#include "com.h"

class QMenu;
class QWidget;

namespace qvx::com {

using LONG = int32_t;
/* A window: a widget of the host's process. */
using HWND = QWidget *;

struct RECT {
    LONG left = 0, top = 0, right = 0, bottom = 0;
    LONG width() const { return right - left; }
    LONG height() const { return bottom - top; }
    friend bool operator==(const RECT &, const RECT &) = default;
};
/* Widths of border space at each side of a frame (not a rectangle). */
using BORDERWIDTHS = RECT;

/* Verbs of DoVerb. */
enum : LONG {
    OLEIVERB_PRIMARY = 0,
    OLEIVERB_SHOW = -1,
    OLEIVERB_OPEN = -2,
    OLEIVERB_HIDE = -3,
    OLEIVERB_UIACTIVATE = -4,
    OLEIVERB_INPLACEACTIVATE = -5,
};

/* The property of a popup given to IOleInPlaceFrame::SetMenu that names
 * its menu group, and the value of the Help group. */
inline constexpr char kMenuGroupProperty[] = "menu_group";
inline constexpr char kMenuGroupHelp[] = "help";

/* GetDocMiscStatus: the object cannot read or write a file of its own
 * choosing through the document interfaces. */
inline constexpr DWORD DOCMISC_NOFILESUPPORT = 8;

/* The frame refuses the border space asked for. */
inline constexpr HRESULT INPLACE_E_NOTOOLSPACE = static_cast<HRESULT>(0x800401A1u);
/* The object is not in-place active. */
inline constexpr HRESULT OLE_E_NOT_INPLACEACTIVE = static_cast<HRESULT>(0x80040010u);

class IOleDocumentView;

class IOleWindow : public IUnknown {
public:
    virtual HRESULT GetWindow(HWND *window) = 0;

protected:
    ~IOleWindow() = default;
};

/* The host's place for one object. */
class IOleClientSite : public IUnknown {
protected:
    ~IOleClientSite() = default;
};

/* A client site that hosts whole documents. */
class IOleDocumentSite : public IUnknown {
public:
    /* The object asks to be shown; view: a view it already has, or null
     * (the host then asks IOleDocument::CreateView). */
    virtual HRESULT ActivateMe(IOleDocumentView *view) = 0;

protected:
    ~IOleDocumentSite() = default;
};

class IOleInPlaceUIWindow : public IOleWindow {
public:
    /* The rectangle, in the window's pixels, where border space can be
     * given (tool bars sit inside it). */
    virtual HRESULT GetBorder(RECT *border) = 0;
    /* S_OK when the widths could be given; INPLACE_E_NOTOOLSPACE if not. */
    virtual HRESULT RequestBorderSpace(const BORDERWIDTHS *widths) = 0;
    /* Takes the widths (null or all zero: none); the window places its
     * own content in what is left. */
    virtual HRESULT SetBorderSpace(const BORDERWIDTHS *widths) = 0;

protected:
    ~IOleInPlaceUIWindow() = default;
};

/* The host's top-level frame while an object is in place. */
class IOleInPlaceFrame : public IOleInPlaceUIWindow {
public:
    /* Menu merging: shows the object's popup menus in the frame's menu bar
     * right after the frame's first group (its first menu); popups null or
     * count 0 gives the frame its own menu bar back. The popups stay the
     * object's and must outlive the merge; their commands go to the
     * object (active_object, its window). A popup whose property
     * kMenuGroupProperty is kMenuGroupHelp is the object's Help group: its
     * items go into the frame's Help menu (the last), after a separator. */
    virtual HRESULT SetMenu(QMenu *const *popups, int count, HWND active_object) = 0;

protected:
    ~IOleInPlaceFrame() = default;
};

/* The host's place for an object shown inside one of its windows
 * (GetWindow gives that window, the parent of the object's window). */
class IOleInPlaceSite : public IOleWindow {
public:
    virtual HRESULT CanInPlaceActivate() = 0;
    virtual HRESULT OnInPlaceActivate() = 0;
    virtual HRESULT OnUIActivate() = 0;
    /* The frame and document window (AddRef'ed; the document window may be
     * null) and the object's position and clip rectangles. */
    virtual HRESULT GetWindowContext(IOleInPlaceFrame **frame, IOleInPlaceUIWindow **document, RECT *position,
                                     RECT *clip) = 0;
    virtual HRESULT OnUIDeactivate(bool undoable) = 0;
    virtual HRESULT OnInPlaceDeactivate() = 0;

protected:
    ~IOleInPlaceSite() = default;
};

class IOleObject : public IUnknown {
public:
    virtual HRESULT SetClientSite(IOleClientSite *site) = 0;
    virtual HRESULT GetClientSite(IOleClientSite **site) = 0;
    /* verb: OLEIVERB_*; parent and position: where an object that activates
     * itself in place goes (may be null). */
    virtual HRESULT DoVerb(LONG verb, IOleClientSite *site, HWND parent, const RECT *position) = 0;
    /* Leaves the running state: deactivates and lets go of the sites. */
    virtual HRESULT Close(DWORD save_option) = 0;

protected:
    ~IOleObject() = default;
};

class IOleDocument : public IUnknown {
public:
    /* A view for the in-place site; stream and reserved are unused (null,
     * 0). E_FAIL when the object's one view already has a site. */
    virtual HRESULT CreateView(IOleInPlaceSite *site, void *stream, DWORD reserved, IOleDocumentView **view) = 0;
    virtual HRESULT GetDocMiscStatus(DWORD *status) = 0;
    /* The object's single view. */
    virtual HRESULT EnumViews(IOleDocumentView **view) = 0;

protected:
    ~IOleDocument() = default;
};

class IOleDocumentView : public IUnknown {
public:
    virtual HRESULT SetInPlaceSite(IOleInPlaceSite *site) = 0;
    virtual HRESULT GetInPlaceSite(IOleInPlaceSite **site) = 0;
    virtual HRESULT GetDocument(IUnknown **document) = 0;
    virtual HRESULT SetRect(const RECT *view) = 0;
    virtual HRESULT GetRect(RECT *view) = 0;
    virtual HRESULT SetRectComplex(const RECT *view, const RECT *hscroll, const RECT *vscroll,
                                   const RECT *size_box) = 0;
    virtual HRESULT Show(bool show) = 0;
    virtual HRESULT UIActivate(bool activate) = 0;
    virtual HRESULT Open() = 0;
    virtual HRESULT CloseView(DWORD reserved) = 0;
    virtual HRESULT SaveViewState(void *stream) = 0;
    virtual HRESULT ApplyViewState(void *stream) = 0;
    virtual HRESULT Clone(IOleInPlaceSite *site, IOleDocumentView **view) = 0;

protected:
    ~IOleDocumentView() = default;
};

class IOleInPlaceObject : public IOleWindow {
public:
    virtual HRESULT InPlaceDeactivate() = 0;
    virtual HRESULT UIDeactivate() = 0;
    virtual HRESULT SetObjectRects(const RECT *position, const RECT *clip) = 0;
    virtual HRESULT ReactivateAndUndo() = 0;

protected:
    ~IOleInPlaceObject() = default;
};

class IOleInPlaceActiveObject : public IOleWindow {
public:
    /* message: the host's event; S_FALSE when the object does not take it. */
    virtual HRESULT TranslateAccelerator(void *message) = 0;
    virtual HRESULT OnFrameWindowActivate(bool activate) = 0;
    virtual HRESULT OnDocWindowActivate(bool activate) = 0;
    /* The frame's border changed to `border` (null: ask the window). */
    virtual HRESULT ResizeBorder(const RECT *border, IOleInPlaceUIWindow *window, bool frame_window) = 0;
    virtual HRESULT EnableModeless(bool enable) = 0;

protected:
    ~IOleInPlaceActiveObject() = default;
};

/* How a document object receives its document: by file name. */
class IPersistFile : public IUnknown {
public:
    virtual HRESULT GetClassID(CLSID *clsid) = 0;
    /* S_FALSE: nothing to save. */
    virtual HRESULT IsDirty() = 0;
    virtual HRESULT Load(const char *file_name, DWORD mode) = 0;
    virtual HRESULT Save(const char *file_name, bool remember) = 0;
    virtual HRESULT SaveCompleted(const char *file_name) = 0;
    virtual HRESULT GetCurFile(char **file_name) = 0;

protected:
    ~IPersistFile() = default;
};

inline constexpr IID IID_IPersistFile = guid("{0000010B-0000-0000-C000-000000000046}");
inline constexpr IID IID_IOleObject = guid("{00000112-0000-0000-C000-000000000046}");
inline constexpr IID IID_IOleInPlaceObject = guid("{00000113-0000-0000-C000-000000000046}");
inline constexpr IID IID_IOleWindow = guid("{00000114-0000-0000-C000-000000000046}");
inline constexpr IID IID_IOleInPlaceUIWindow = guid("{00000115-0000-0000-C000-000000000046}");
inline constexpr IID IID_IOleInPlaceFrame = guid("{00000116-0000-0000-C000-000000000046}");
inline constexpr IID IID_IOleInPlaceActiveObject = guid("{00000117-0000-0000-C000-000000000046}");
inline constexpr IID IID_IOleClientSite = guid("{00000118-0000-0000-C000-000000000046}");
inline constexpr IID IID_IOleInPlaceSite = guid("{00000119-0000-0000-C000-000000000046}");
inline constexpr IID IID_IOleDocument = guid("{B722BCC5-4E68-101B-A2BC-00AA00404770}");
inline constexpr IID IID_IOleDocumentView = guid("{B722BCC6-4E68-101B-A2BC-00AA00404770}");
inline constexpr IID IID_IOleDocumentSite = guid("{B722BCC7-4E68-101B-A2BC-00AA00404770}");

} // namespace qvx::com

#endif
