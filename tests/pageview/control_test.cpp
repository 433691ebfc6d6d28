/* The page viewer control inside a host: its registration and
 * identification, the document-object contract, the tool bar's buttons,
 * tooltips, icons and enabling rules on 1-, 3- and 12-page documents, the
 * merged menu, the layout of tool bar and windows, a damaged document, and
 * a broken or missing renderer (in child processes). Uses the real
 * renderer when it was built beside the program, else the stand-in. */
#include "control_fixture.h"
#include "pdf.h"
#include "scratch_env.h"

#include "class_registry.h"
#include "document_object.h"
#include "loader.h"
#include "page_document_host.h"
#include "page_viewer_registration.h"
#include "pgxview.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QProcess>
#include <QKeyEvent>
#include <QLocale>
#include <QTest>

#include <fstream>

using namespace qvx::com;
using namespace qvx::pgxview;
using namespace pgxtest;

namespace {

// Command numbers of the tool bar buttons; button() finds each by the object name cmd_ followed by
// the number.
enum : int {
    kFirst = 32790,
    kLast = 32791,
    kPrev = 32771,
    kNext = 32770,
    kBack10 = 32768,
    kForward10 = 32769,
    kHistoryBack = 32792,
    kHistoryForward = 32793,
    kZoomIn = 32777,
    kZoomOut = 32778,
};
// The six page-moving buttons: all off on a one-page document or a damaged one, all on in the
// middle of a longer one.
const int kPageButtons[] = {kFirst, kLast, kPrev, kNext, kBack10, kForward10};

} // namespace

// QtTest runs initTestCase once, each test slot in declared order with cleanup after it, then
// cleanupTestCase; every test shares one window, host and loaded library.
class ControlTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void registrationWritesTheClassAndItsContentType();
    void identificationMustMatchExactly();
    void documentObjectContract();
    void onePageDocumentDisablesEveryPageButton();
    void nextOnPageOneOfThree();
    void choosingAnEntryGoesToThatPage();
    void pageChangedByTheRenderer();
    void zoomInAtTheLimitDisablesZoomIn();
    void historyBackWithoutHistory();
    void toolbarTooltipsAndIcons();
    void toolbarAndWindowsLayout();
    void menuIsMergedWhileTheDocumentIsShown();
    void englishWhileTheLocaleIsEnglish();
    void noToolbarWhenTheFrameRefusesTheSpace();
    void damagedDocumentIsShownAsAMessage();
    void brokenOrMissingRenderer_data();
    void brokenOrMissingRenderer();

private:
    // The temporary ofstream is destroyed at the end of its statement, so the file is complete and
    // closed before the path is returned.
    QString write_pdf(const QString &name, const std::string &bytes)
    {
        const QString path = QString::fromStdString(env_->root()) + u'/' + name;
        std::ofstream(path.toStdString(), std::ios::binary) << bytes;
        return path;
    }
    // Opens the file in the shared host as a page viewer document; the control then sets up its
    // tool bar, windows and merged menu there.
    void open(const QString &file) { QVERIFY(host_->open_document(CLSID_PgxViewADoc, file)); }
    // Reads the page box's current entry, such as 2/3; it needs a tool bar, so it is used only
    // while a document is shown in a host tall enough for one.
    QString shown_page() const { return page_box(host_)->currentText(); }

    std::unique_ptr<ScratchEnv> env_;
    // Handle of libpgxview.so from the folder control_dir chose; tests look its exported functions
    // up with dlsym.
    void *library_ = nullptr;
    std::unique_ptr<QMainWindow> window_;
    // Owned by window_ as its central widget and deleted with it.
    CPageDocumentHost *host_ = nullptr;
    QString one_, three_, twelve_;
};

// The scratch environment comes before the library is loaded, and registration runs once for all
// tests; the window is shown and waited for because layout and grab checks need real geometry.
void ControlTest::initTestCase()
{
    qInfo("renderer: %s", real_renderer() ? "libpgxdll.so of the program" : "the tests' stand-in");
    env_ = std::make_unique<ScratchEnv>();
    // RTLD_NOW resolves every symbol at load, so a library with an unresolved one fails here and
    // dlerror says why.
    library_ = dlopen((control_dir() + QStringLiteral("/libpgxview.so")).toUtf8().constData(), RTLD_NOW);
    QVERIFY2(library_, dlerror());
    auto reg = reinterpret_cast<DllRegisterServerFn>(dlsym(library_, "DllRegisterServer"));
    QVERIFY(reg);
    QCOMPARE(reg(), S_OK);
    one_ = write_pdf(QStringLiteral("one.pdf"), qvx::test::make_pdf_pages(1));
    three_ = write_pdf(QStringLiteral("three.pdf"), qvx::test::make_pdf_pages(3));
    twelve_ = write_pdf(QStringLiteral("twelve.pdf"), qvx::test::make_pdf_pages(12));

    window_ = std::make_unique<QMainWindow>();
    // The frame's own two menus; the menu tests expect exactly these back after a document closes.
    window_->menuBar()->addMenu(QStringLiteral("文件"));
    window_->menuBar()->addMenu(QStringLiteral("帮助"));
    host_ = new CPageDocumentHost(window_.get());
    window_->setCentralWidget(host_);
    window_->resize(900, 600);
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
}

// The window goes first, deleting the host and any control in it, while the scratch environment
// still exists.
void ControlTest::cleanupTestCase()
{
    window_.reset();
    env_.reset();
}

// Closes the shared host's document after every test, so each starts from a host without tool bar
// or control window.
void ControlTest::cleanup() { host_->close_document(); }

// Reads back what registration wrote in initTestCase, then unregisters and registers again through
// DllInstall.
void ControlTest::registrationWritesTheClassAndItsContentType()
{
    ClassRegistry registry;
    const std::string classes = "Software\\Classes\\";
    const std::string clsid = "{21D489FE-E20D-490C-BE82-D37D97F84621}";
    const std::string key = classes + "CLSID\\" + clsid;
    const std::string mime = classes + "MIME\\Database\\Content Type\\application/pgx";
    const std::string secure = "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\Secure Mime Handlers";
    const struct {
        std::string key, name, value;
    } expected[] = {
        {classes + "pgxview.PgxViewADoc.1", "", "PgxViewADoc Class"},
        {classes + "pgxview.PgxViewADoc.1\\CLSID", "", clsid},
        {classes + "pgxview.PgxViewADoc.1\\DocObject", "", "0"},
        {classes + "pgxview.PgxViewADoc.1", "EditFlags", "dword:00010000"},
        {classes + "pgxview.PgxViewADoc", "", "PgxViewADoc Class"},
        {classes + "pgxview.PgxViewADoc\\CurVer", "", "pgxview.PgxViewADoc.1"},
        {key, "", "PgxViewADoc Class"},
        {key + "\\ProgID", "", "pgxview.PgxViewADoc.1"},
        {key + "\\VersionIndependentProgID", "", "pgxview.PgxViewADoc"},
        {key + "\\InprocServer32", "ThreadingModel", "Apartment"},
        {key + "\\DocObject", "", "0"},
        {key + "\\MiscStatus", "", "0"},
        {key + "\\MiscStatus\\1", "", "131473"},
        {key + "\\TypeLib", "", "{FEE2F263-4041-4C44-AA3B-29B539661191}"},
        {key + "\\Version", "", "1.0"},
        {classes + ".pgx", "", "pgxview.PgxViewADoc"},
        {classes + ".pgx", "Content Type", "application/pgx"},
        {mime, "CLSID", clsid},
        {mime, "Extension", ".pgx"},
        {classes + "AppID\\pgxview.DLL", "AppID", "{A264AF16-5F74-4B25-986E-99DA72FEE7C8}"},
        {secure, "pgxview.PgxViewADoc.1", "dword:00000001"},
        {secure, "pgxview.PgxViewADoc", "dword:00000001"},
    };
    // value returns an optional, so a missing value fails the comparison as surely as a wrong one.
    for (const auto &e : expected)
        QVERIFY2(registry.value(e.key, e.name) == e.value, (e.key + " " + e.name).c_str());
    // value_or("") turns a missing value into an empty string, which cannot end with the library's
    // name.
    const std::string module = registry.value(key + "\\InprocServer32").value_or("");
    QVERIFY(QString::fromStdString(module).endsWith(QStringLiteral("/libpgxview.so")));
    // The icon value is built from the module path InprocServer32 holds, followed by ", 1".
    QCOMPARE(registry.value(key + "\\DefaultIcon").value_or(""), module + ", 1");
    QVERIFY(registry.key_exists(key + "\\Control"));
    QVERIFY(registry.key_exists(key + "\\Programmable"));

    /* unregistering removes all but the keys that are never removed; the
     * registration can be made again */
    auto unreg = reinterpret_cast<DllUnregisterServerFn>(dlsym(library_, "DllUnregisterServer"));
    QCOMPARE(unreg(), S_OK);
    // The class, content type, extension and version-independent name keys go; the shared parents
    // CLSID and Content Type stay.
    for (const std::string &gone : {key, mime, classes + ".pgx", classes + "pgxview.PgxViewADoc"})
        QVERIFY2(!registry.key_exists(gone), gone.c_str());
    QVERIFY(registry.key_exists(classes + "CLSID"));
    QVERIFY(registry.key_exists(classes + "MIME\\Database\\Content Type"));
    QVERIFY(!registry.value(secure, "pgxview.PgxViewADoc"));
    auto install = reinterpret_cast<DllInstallFn>(dlsym(library_, "DllInstall"));
    // Registering again leaves the class in place for the tests that run after this one.
    QCOMPARE(install(true, "user"), S_OK);
    QCOMPARE(registry.value(mime, "CLSID").value_or(""), clsid);
}

void ControlTest::identificationMustMatchExactly()
{
    QVERIFY(register_page_viewer(control_dir()));
    // Only PGXV01 exactly, with a terminating null, identifies the viewer: another case, a
    // trailing space, six bytes with no terminator, or a first argument of 0 all fail.
    char exact[260] = "PGXV01", other_case[260] = "pgxv01", longer[260] = "PGXV01 ";
    char unterminated[6] = {'P', 'G', 'X', 'V', '0', '1'};
    QVERIFY(page_viewer_identified(1, exact, sizeof exact));
    QVERIFY(!page_viewer_identified(0, exact, sizeof exact));
    QVERIFY(!page_viewer_identified(1, other_case, sizeof other_case));
    QVERIFY(!page_viewer_identified(1, longer, sizeof longer));
    QVERIFY(!page_viewer_identified(1, unterminated, sizeof unterminated));
    /* the library answers only into a buffer that holds the whole text */
    auto hello = reinterpret_cast<SayHelloFn>(dlsym(library_, "say_hello"));
    char small[4] = {};
    // A 4-byte buffer cannot hold PGXV01 and its terminator, so the answer is 0.
    QCOMPARE(hello(0, small, sizeof small), 0);
    char buffer[260] = {};
    QCOMPARE(hello(0, buffer, sizeof buffer), 1);
    QCOMPARE(QByteArray(buffer), QByteArray("PGXV01"));
    /* no page viewer in a folder without it */
    QVERIFY(!register_page_viewer(QString::fromStdString(env_->root())));
}

// Walks one document object through aggregation, loading, views, activation, accelerators and
// unloading; later steps reuse objects made by earlier ones, so the order matters.
void ControlTest::documentObjectContract()
{
    ComPtr<IClassFactory> factory;
    QCOMPARE(get_class_object(CLSID_PgxViewADoc, IID_IClassFactory, factory.put()), S_OK);
    /* aggregated: only the inner unknown is handed out */
    ComPtr<IUnknown> aggregated;
    auto *outer = static_cast<IOleClientSite *>(host_);
    // An aggregated object may only be asked for IUnknown at creation, so asking for IOleObject
    // with an outer object is refused.
    QCOMPARE(factory->CreateInstance(outer, IID_IOleObject, aggregated.put()), CLASS_E_NOAGGREGATION);
    QCOMPARE(factory->CreateInstance(outer, IID_IUnknown, aggregated.put()), S_OK);
    ComPtr<IPersistFile> inner_file;
    QCOMPARE(aggregated->QueryInterface(IID_IPersistFile, inner_file.put()), S_OK);
    /* its interfaces answer for the outer object */
    ComPtr<IUnknown> from_outer;
    // Queries through an inner interface go to the outer object, the host, so these answers are
    // the host's.
    QCOMPARE(inner_file->QueryInterface(IID_IOleDocumentSite, from_outer.put()), S_OK);
    QCOMPARE(inner_file->QueryInterface(IID_IOleObject, from_outer.put()), E_NOINTERFACE);
    // Both aggregated references are dropped before the stand-alone object is made.
    inner_file.reset();
    aggregated.reset();

    ComPtr<IPersistFile> file;
    QCOMPARE(factory->CreateInstance(nullptr, IID_IPersistFile, file.put()), S_OK);
    /* a name the renderer cannot open still loads: the view is null */
    QCOMPARE(file->Load(nullptr, 0), S_OK);
    QCOMPARE(file->Load("/no/such/file.pdf", 0), S_OK);
    QCOMPARE(file->IsDirty(), S_FALSE);
    char *name = nullptr;
    QCOMPARE(file->GetCurFile(&name), E_NOTIMPL);
    CLSID clsid;
    QCOMPARE(file->GetClassID(&clsid), S_OK);
    QVERIFY(clsid == CLSID_PgxViewADoc);

    ComPtr<IOleDocument> document;
    QCOMPARE(file->QueryInterface(IID_IOleDocument, document.put()), S_OK);
    DWORD status = 0;
    QCOMPARE(document->GetDocMiscStatus(&status), S_OK);
    // The document reports exactly DOCMISC_NOFILESUPPORT.
    QCOMPARE(status, DOCMISC_NOFILESUPPORT);

    /* UI activation needs an in-place site */
    ComPtr<IOleDocumentView> view;
    // EnumViews hands back the document's view, which has no site yet.
    QCOMPARE(document->EnumViews(reinterpret_cast<IOleDocumentView **>(view.put())), S_OK);
    QCOMPARE(view->UIActivate(true), E_UNEXPECTED);

    /* one view with a site at a time */
    auto *site = static_cast<IOleInPlaceSite *>(host_);
    ComPtr<IOleDocumentView> first, second;
    QCOMPARE(document->CreateView(site, nullptr, 0, reinterpret_cast<IOleDocumentView **>(first.put())), S_OK);
    // While the first view is open a second CreateView fails; after CloseView it succeeds, and
    // that second view is used from here on.
    QCOMPARE(document->CreateView(site, nullptr, 0, reinterpret_cast<IOleDocumentView **>(second.put())), E_FAIL);
    QCOMPARE(first->CloseView(0), S_OK);
    QCOMPARE(document->CreateView(site, nullptr, 0, reinterpret_cast<IOleDocumentView **>(second.put())), S_OK);

    /* activated in place without a document site: its windows and tool bar
     * go into the site; a document loaded now replaces the shown one */
    QCOMPARE(file->Load(one_.toUtf8().constData(), 0), S_OK);
    // The rectangle starts 30 pixels down, the height the layout test gives the tool bar.
    const RECT rect{0, 30, host_->width(), host_->height()};
    QCOMPARE(second->SetRect(&rect), S_OK);
    QCOMPARE(second->UIActivate(true), S_OK);
    QVERIFY(renderer_window(host_));
    QCOMPARE(page_box(host_)->count(), 1);
    QCOMPARE(file->Load(twelve_.toUtf8().constData(), 0), S_OK);
    // Loading 12 pages into the active view rebuilds the page box and keeps the renderer window
    // filling the control window.
    QCOMPARE(page_box(host_)->count(), 12);
    QVERIFY(renderer_window(host_));
    QCOMPARE(renderer_window(host_)->geometry(), control_window(host_)->rect());

    /* the document window deactivated and activated again: tool bar and
     * menus go and come back, the page box with the document's pages */
    ComPtr<IOleInPlaceActiveObject> active;
    QCOMPARE(file->QueryInterface(IID_IOleInPlaceActiveObject, active.put()), S_OK);
    // The menu count before deactivation, to show deactivation removes one menu and activation
    // puts it back.
    const int menus = window_->menuBar()->actions().size();
    QCOMPARE(active->OnDocWindowActivate(false), S_OK);
    QVERIFY(!toolbar(host_));
    QCOMPARE(window_->menuBar()->actions().size(), menus - 1);
    QCOMPARE(active->OnDocWindowActivate(true), S_OK);
    // After activation again the page box is rebuilt with the 12 pages still loaded.
    QCOMPARE(page_box(host_)->count(), 12);
    QCOMPARE(window_->menuBar()->actions().size(), menus);
    // A null message is not handled, leaving it to the host.
    QCOMPARE(active->TranslateAccelerator(nullptr), S_FALSE);
    /* the host's find keys go to the renderer's find; others stay the host's */
    {
        QKeyEvent find(QEvent::KeyPress, Qt::Key_F, Qt::ControlModifier);
        QKeyEvent next(QEvent::KeyPress, Qt::Key_F3, Qt::NoModifier);
        QKeyEvent previous(QEvent::KeyPress, Qt::Key_F3, Qt::ShiftModifier);
        QKeyEvent other(QEvent::KeyPress, Qt::Key_R, Qt::ControlModifier);
        // Ctrl+F, F3 and Shift+F3 are taken by the control; Ctrl+R is left to the host.
        QCOMPARE(active->TranslateAccelerator(&find), S_OK);
        QCOMPARE(active->TranslateAccelerator(&next), S_OK);
        QCOMPARE(active->TranslateAccelerator(&previous), S_OK);
        QCOMPARE(active->TranslateAccelerator(&other), S_FALSE);
        if (!real_renderer())
            QVERIFY(fake_log().endsWith(QStringLiteral("handlekey(47);handlekey(110);handlekey(78);")));
    }
    active.reset();
    // Closing the view removes the control window and tool bar from the host.
    QCOMPARE(second->CloseView(0), S_OK);
    QVERIFY(!control_window(host_));
    QVERIFY(!toolbar(host_));

    /* the library stays in use while an object or the factory is held */
    auto can_unload = reinterpret_cast<DllCanUnloadNowFn>(dlsym(library_, "DllCanUnloadNow"));
    // DllCanUnloadNow answers S_FALSE while any object or the factory is referenced; every view,
    // document and file reference is dropped first, and only releasing the factory last makes it
    // S_OK.
    QCOMPARE(can_unload(), S_FALSE);
    for (auto *held : {&first, &second, &view})
        held->reset();
    document.reset();
    file.reset();
    QCOMPARE(can_unload(), S_FALSE);
    factory.reset();
    QCOMPARE(can_unload(), S_OK);
}

void ControlTest::onePageDocumentDisablesEveryPageButton()
{
    open(one_);
    QVERIFY(toolbar(host_));
    for (int command : kPageButtons)
        QVERIFY2(!button(host_, command)->isEnabled(), qPrintable(QString::number(command)));
    QVERIFY(!button(host_, kHistoryBack)->isEnabled());
    QVERIFY(!button(host_, kHistoryForward)->isEnabled());
    QVERIFY(button(host_, kZoomIn)->isEnabled());
    QCOMPARE(page_box(host_)->count(), 1);
    // Entries read page number, slash, page count.
    QCOMPARE(shown_page(), QStringLiteral("1/1"));
}

void ControlTest::nextOnPageOneOfThree()
{
    open(three_);
    QCOMPARE(shown_page(), QStringLiteral("1/3"));
    QVERIFY(!button(host_, kPrev)->isEnabled());
    QVERIFY(button(host_, kNext)->isEnabled());
    // One move to the middle page turns every page button on and gives a history entry to go back
    // to.
    button(host_, kNext)->trigger();
    QCOMPARE(shown_page(), QStringLiteral("2/3"));
    for (int command : kPageButtons)
        QVERIFY2(button(host_, command)->isEnabled(), qPrintable(QString::number(command)));
    QVERIFY(button(host_, kHistoryBack)->isEnabled());
    QVERIFY(!button(host_, kHistoryForward)->isEnabled());

    /* the last page disables the forward group, the first the backward */
    button(host_, kLast)->trigger();
    QCOMPARE(shown_page(), QStringLiteral("3/3"));
    for (int command : {kLast, kNext, kForward10})
        QVERIFY(!button(host_, command)->isEnabled());
    QVERIFY(button(host_, kPrev)->isEnabled());
    // From the last page, First returns to page one, where the backward group goes off and Next
    // stays on.
    button(host_, kFirst)->trigger();
    QCOMPARE(shown_page(), QStringLiteral("1/3"));
    for (int command : {kFirst, kPrev, kBack10})
        QVERIFY(!button(host_, command)->isEnabled());
    QVERIFY(button(host_, kNext)->isEnabled());
    if (!real_renderer())
        QVERIFY(fake_log().contains(QStringLiteral("handlekey(39);handlekey(109);")));
}

void ControlTest::choosingAnEntryGoesToThatPage()
{
    open(twelve_);
    QComboBox *box = page_box(host_);
    QCOMPARE(box->count(), 12);
    // Entries are zero-based, so index 4 is page 5 of 12.
    QCOMPARE(box->itemText(4), QStringLiteral("5/12"));
    // Emitting activated acts as a user's choice: the page moves and history is recorded.
    emit box->activated(4);
    QCOMPARE(shown_page(), QStringLiteral("5/12"));
    QVERIFY(button(host_, kPrev)->isEnabled());
    QVERIFY(button(host_, kNext)->isEnabled());
    QVERIFY(button(host_, kHistoryBack)->isEnabled());
    QVERIFY(!button(host_, kHistoryForward)->isEnabled());
    if (!real_renderer())
        QVERIFY(fake_log().endsWith(QStringLiteral("go_to_page(5);handlekey(109);")));
    /* the last entry reaches the last page: the forward group goes off */
    emit box->activated(11);
    QCOMPARE(shown_page(), QStringLiteral("12/12"));
    QVERIFY(!button(host_, kForward10)->isEnabled());
    /* ten back from 12 */
    button(host_, kBack10)->trigger();
    // Back 10 from page 12 lands on page 2.
    QCOMPARE(shown_page(), QStringLiteral("2/12"));
}

void ControlTest::pageChangedByTheRenderer()
{
    open(twelve_);
    QWidget *renderer = renderer_window(host_);
    QVERIFY(renderer);
    /* End typed into the renderer's page area: it goes to the last page
     * itself and tells the control's window */
    auto *area = renderer->findChild<QAbstractScrollArea *>();
    // The key goes to the renderer's scroll area when it has one, otherwise to the renderer
    // window.
    QTest::keyClick(area ? static_cast<QWidget *>(area) : renderer, Qt::Key_End);
    // The control learns the new page from the renderer's notice, so the comparison is retried
    // until the page box shows 12/12 or time runs out.
    QTRY_COMPARE(shown_page(), QStringLiteral("12/12"));
    for (int command : {kLast, kNext, kForward10})
        QVERIFY(!button(host_, command)->isEnabled());
    QVERIFY(button(host_, kFirst)->isEnabled());
    QVERIFY(button(host_, kHistoryBack)->isEnabled());
    QVERIFY(!button(host_, kHistoryForward)->isEnabled());
}

void ControlTest::zoomInAtTheLimitDisablesZoomIn()
{
    open(three_);
    QAction *in = button(host_, kZoomIn), *out = button(host_, kZoomOut);
    int steps = 0;
    // The 200-step bound ends the loop if zoom in never turns off; the check after the loop then
    // fails with its message.
    while (in->isEnabled() && steps < 200) {
        in->trigger();
        ++steps;
        // Zoom out stays enabled at every step above the starting zoom.
        QVERIFY(out->isEnabled());
    }
    QVERIFY2(!in->isEnabled(), "zoom-in never reached the renderer's largest zoom");
    // More than one step, so the limit was not already reached on opening.
    QVERIFY(steps > 1);
    out->trigger();
    // One step out from the largest zoom turns zoom in back on.
    QVERIFY(in->isEnabled());
}

void ControlTest::historyBackWithoutHistory()
{
    open(three_);
    /* the button starts disabled; a command from elsewhere (a key) takes
     * the same way */
    QAction *back = button(host_, kHistoryBack), *forward = button(host_, kHistoryForward);
    // Forced on, since it starts disabled, to send a history-back command with no history.
    back->setEnabled(true);
    back->trigger();
    // The page stays 1/3; back goes off and forward comes on.
    QCOMPARE(shown_page(), QStringLiteral("1/3"));
    QVERIFY(!back->isEnabled());
    QVERIFY(forward->isEnabled());
}

void ControlTest::toolbarTooltipsAndIcons()
{
    open(three_);
    const struct {
        int command;
        const char *tooltip;
    } buttons[] = {
        {32790, "第一页"},   {32791, "最后一页"},     {32771, "上一页"},       {32770, "下一页"},   {32768, "前 10 页"},
        {32769, "后 10 页"}, {32792, "上一浏览历史"}, {32793, "下一浏览历史"}, {32794, "适应宽度"}, {32795, "适应高度"},
        {32777, "放大"},     {32778, "缩小"},         {32780, "向右旋转"},     {32781, "向左旋转"}, {32773, "帮助"},
    };
    // Fifteen buttons in the order of buttons[], then the page box at index 15, then find at 16
    // with command 32796.
    const QList<QAction *> actions = toolbar(host_)->actions();
    QCOMPARE(actions.size(), 17); /* fifteen buttons, the combo box, find */
    for (int i = 0; i < 17; ++i) {
        // The page box's action has no command or icon to check.
        if (i == 15)
            continue; /* the combo box */
        QAction *action = actions.at(i);
        const int command = i < 15 ? buttons[i].command : 32796;
        // Each action carries its command number as its data.
        QCOMPARE(action->data().toInt(), command);
        QCOMPARE(action->toolTip(), QString::fromUtf8(i < 15 ? buttons[i].tooltip : "查找 (Ctrl+F)"));
        const QIcon icon = action->icon();
        // Each icon must give three different 24-pixel images for its normal, hot and disabled
        // states.
        const QImage normal = icon.pixmap(24, QIcon::Normal).toImage();
        const QImage hot = icon.pixmap(24, QIcon::Active).toImage();
        const QImage disabled = icon.pixmap(24, QIcon::Disabled).toImage();
        QVERIFY(!normal.isNull());
        QVERIFY(normal != hot);
        QVERIFY(normal != disabled);
        QVERIFY(hot != disabled);
    }
}

void ControlTest::toolbarAndWindowsLayout()
{
    open(three_);
    QToolBar *bar = toolbar(host_);
    // The tool bar is a direct child of the host, 30 pixels high across the full width; the
    // control window takes the rest below it.
    QCOMPARE(bar->parentWidget(), static_cast<QWidget *>(host_));
    QCOMPARE(bar->geometry(), QRect(0, 0, host_->width(), 30));
    QWidget *control = control_window(host_);
    QVERIFY(control);
    QCOMPARE(control->geometry(), QRect(0, 30, host_->width(), host_->height() - 30));
    QWidget *renderer = renderer_window(host_);
    QVERIFY(renderer);
    QCOMPARE(renderer->geometry(), control->rect());
    // Drawing is asynchronous, so the check is retried for up to 10 s until the renderer shows
    // more than its background.
    QTRY_VERIFY_WITH_TIMEOUT(shows_something(renderer), 10000);

    window_->resize(700, 500);
    // The host takes the new size only once the resize is processed, hence the retried comparison.
    QTRY_COMPARE(host_->width(), 700);
    QCOMPARE(bar->geometry(), QRect(0, 0, host_->width(), 30));
    QCOMPARE(control->geometry(), QRect(0, 30, host_->width(), host_->height() - 30));
    QCOMPARE(renderer->geometry(), control->rect());
    // Back to the size initTestCase set, for the tests after this one.
    window_->resize(900, 600);
}

void ControlTest::menuIsMergedWhileTheDocumentIsShown()
{
    // Collects the menu bar titles in order.
    auto titles = [this] {
        QStringList list;
        for (QAction *a : window_->menuBar()->actions())
            list << a->text();
        return list;
    };
    const QStringList own = {QStringLiteral("文件"), QStringLiteral("帮助")};
    QCOMPARE(titles(), own);
    // The frame's Help menu is kept so its identity and item count can be compared after merging.
    QMenu *help = window_->menuBar()->actions().at(1)->menu();
    const int help_items = help->actions().size();
    open(three_);
    /* one Help menu: the control's Help items join the frame's after a
     * separator */
    QCOMPARE(titles(), (QStringList{QStringLiteral("文件"), QStringLiteral("文档"), QStringLiteral("帮助")}));
    // The control's Document menu sits between the frame's two menus.
    QMenu *doc = window_->menuBar()->actions().at(1)->menu();
    QCOMPARE(doc->actions().at(0)->text(), QStringLiteral("属性"));
    // The third menu is still the frame's own Help object, so the control's items were added to
    // it.
    QCOMPARE(window_->menuBar()->actions().at(2)->menu(), help);
    QCOMPARE(help->actions().size(), help_items + 2);
    QVERIFY(help->actions().at(help_items)->isSeparator());
    QCOMPARE(help->actions().at(help_items + 1)->text(), QStringLiteral("关于pgxview"));
    /* the commands have no handler: choosing them changes nothing */
    doc->actions().at(0)->trigger();
    // The page stays 1/3 after triggering.
    QCOMPARE(shown_page(), QStringLiteral("1/3"));
    // Closing takes away the control's menu, its two Help items, the tool bar and the control
    // window.
    host_->close_document();
    QCOMPARE(titles(), own);
    QCOMPARE(help->actions().size(), help_items);
    QVERIFY(!toolbar(host_));
    QVERIFY(!control_window(host_));
}

/* The viewer's English interface makes the default locale English: the
 * tooltips and the merged menu are English then, never Chinese. */
void ControlTest::englishWhileTheLocaleIsEnglish()
{
    // The default locale before the change, put back at the end.
    const QLocale before;
    // Set before the document opens, so the tool bar and menu built then come out in English.
    QLocale::setDefault(QLocale(QLocale::English));
    open(three_);
    // Checked by command number: Next and Find.
    QCOMPARE(button(host_, 32770)->toolTip(), QStringLiteral("Next Page"));
    QCOMPARE(button(host_, 32796)->toolTip(), QStringLiteral("Find (Ctrl+F)"));
    QStringList titles;
    for (QAction *a : window_->menuBar()->actions())
        titles << a->text();
    QVERIFY(titles.contains(QStringLiteral("Document")));
    // The Help menu is last, with the control's About item last in it.
    QMenu *help = window_->menuBar()->actions().last()->menu();
    QCOMPARE(help->actions().last()->text(), QStringLiteral("About pgxview"));
    host_->close_document();
    QLocale::setDefault(before);
}

void ControlTest::noToolbarWhenTheFrameRefusesTheSpace()
{
    /* a host lower than the tool bar cannot give it its 30 pixels */
    QWidget low;
    // Parented to low, a widget on the stack, so it is deleted when the test ends.
    auto *host = new CPageDocumentHost(&low);
    // 20 pixels high, less than the tool bar's 30.
    host->setGeometry(0, 0, 400, 20);
    low.resize(400, 20);
    low.show();
    QVERIFY(host->open_document(CLSID_PgxViewADoc, three_));
    QVERIFY(!toolbar(host));
    QWidget *control = control_window(host);
    QVERIFY(control);
    // With no tool bar the control window takes the whole host.
    QCOMPARE(control->geometry(), QRect(0, 0, 400, 20));
    QVERIFY(renderer_window(host));
    host->close_document();
}

void ControlTest::damagedDocumentIsShownAsAMessage()
{
    // A PDF cut off inside its first object.
    const QString damaged = write_pdf(QStringLiteral("damaged.pdf"), "%PDF-1.4\n1 0 obj\n<< /Type /Cat");
    open(damaged);
    /* the renderer's window says so; no page can be chosen */
    QWidget *renderer = renderer_window(host_);
    QVERIFY(renderer);
    // The renderer paints something other than a page, retried for up to 10 s.
    QTRY_VERIFY_WITH_TIMEOUT(shows_something(renderer), 10000);
    // No page entries, and every page button off.
    QCOMPARE(page_box(host_)->count(), 0);
    for (int command : kPageButtons)
        QVERIFY(!button(host_, command)->isEnabled());
    // Zoom in on a document the renderer could not open must not bring the test down.
    button(host_, kZoomIn)->trigger(); /* a null view takes keys without harm */
    host_->close_document();
}

// Each row names a folder for the child process, the exit code it must end with and its exact
// standard output.
void ControlTest::brokenOrMissingRenderer_data()
{
    QTest::addColumn<QString>("dir");
    QTest::addColumn<int>("exit_code");
    QTest::addColumn<QString>("output");
    /* a renderer without get_zoom: the box, then a plain stop */
    QTest::newRow("missing function") << QStringLiteral(PGX_BROKEN_DIR) << 0
                                      << QStringLiteral("box: Orkan-VX|应用程序组件缺失！请重新安装！|critical\n");
    /* no renderer: the library refuses to register and to identify itself */
    QTest::newRow("missing library") << QStringLiteral(PGX_BARE_DIR) << 3
                                     << QStringLiteral("loaded register=%1 hello=0\n").arg(SELFREG_E_CLASS);
    QTest::newRow("complete") << QStringLiteral(PGX_FAKE_DIR) << 3 << QStringLiteral("loaded register=0 hello=1\n");
}

// Runs the loader program in a child process with the folder as its only argument, so a renderer
// that stops its process cannot stop this test run.
void ControlTest::brokenOrMissingRenderer()
{
    QFETCH(QString, dir);
    QFETCH(int, exit_code);
    QFETCH(QString, output);
    QProcess child;
    child.setProgram(QStringLiteral(PGX_LOAD_PROGRAM));
    child.setArguments({dir});
    child.start();
    QVERIFY(child.waitForFinished(60000));
    // NormalExit means the child was not killed by a signal or crash; only then is its exit code
    // meaningful.
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), exit_code);
    QCOMPARE(QString::fromUtf8(child.readAllStandardOutput()), output);
}

// QTEST_MAIN creates the QApplication and runs the slots; the moc include after it is needed
// because ControlTest, a Q_OBJECT class, is defined in this .cpp file.
QTEST_MAIN(ControlTest)
#include "control_test.moc"
