/*
 * CQVXView: navigation rules (history, page documents, outside links, the
 * user's gesture), page copying, find, text size and printing of a topic
 * window.
 *
 * Longer than most files: each of these works on the same page, browser and
 * address box, and the rules for a navigation need all of them at once.
 */
#include "qvx_view.h"

#include <QJsonArray>
#include <QJsonDocument>

#include "address_input.h"
#include "dark_pages.h"
#include "protocol_bridge.h"
#include "qvfs_address.h"
#include "find_bar.h"
#include "mru_file.h"
#include "page_document_host.h"
#include "qvx_doc.h"
#include "qvx_page.h"
#include "qvfs_split.h"
#include "resource_text.h"
#include "topic_error_page.h"
#include "topic_meta_file.h"
#include "topic_strings.h"
#include "worker_pool.h"

#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QDesktopServices>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPageSetupDialog>
#include <QShortcut>
#include <QStackedLayout>
#include <QWebEngineFindTextResult>
#include <QWebEngineHistory>
#include <QWebEngineLoadingInfo>
#include <QWebEngineProfile>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <memory>

using namespace qvx::shell;
using qvx::platform::ExtensionCase;
using qvx::platform::is_page_document;

namespace {

bool page_documents = false;
bool page_copy = false;

bool dark_pages_default_on = false;

/* The printer settings of all topic windows. */
QPrinter &topic_printer()
{
    static QPrinter printer(QPrinter::HighResolution);
    return printer;
}

bool is_outside_link(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("mailto");
}

} // namespace

void CQVXView::set_page_documents_available(bool available) { page_documents = available; }
bool CQVXView::page_documents_available() { return page_documents; }
void CQVXView::set_page_copy_allowed(bool allowed) { page_copy = allowed; }
bool CQVXView::page_copy_allowed() { return page_copy; }
void CQVXView::set_dark_pages_default(bool on) { dark_pages_default_on = on; }
bool CQVXView::dark_pages_default() { return dark_pages_default_on; }

void CQVXView::set_dark_pages(bool on)
{
    if (on == dark_pages_)
        return;
    dark_pages_ = on;
    QWebEngineScriptCollection &scripts = page_->scripts();
    for (const QWebEngineScript &old : scripts.find(QLatin1String(qvx::topic::kDarkPageStyleId)))
        scripts.remove(old);
    if (on)
        scripts.insert(qvx::topic::dark_page_script());
    /* the document shown now: at once */
    page_->runJavaScript(qvx::topic::dark_page_toggle_code(on), QWebEngineScript::ApplicationWorld);
    /* the page behind the browser while the pages are dark: not white */
    page_->setBackgroundColor(on ? QColor(Qt::black) : QColor(Qt::white));
    if (page_host_)
        page_host_->set_inverted(on);
    emit command_state_changed();
}

CQVXView::CQVXView(CQVXDoc *doc, qvx::CMruFile *history, QWidget *parent)
    : QWidget(parent), doc_(doc), history_(history)
{
    font_ = QApplication::font();
    label_ = new QLabel(QStringLiteral("URL:"), this);
    label_->setFont(font_);
    label_->resize(29, 20);
    label_->hide();

    address_box_ = new QComboBox(this);
    address_box_->setObjectName(QStringLiteral("address_box_1010"));
    address_box_->setEditable(true);
    address_box_->setInsertPolicy(QComboBox::NoInsert);
    address_box_->setFont(font_);
    address_box_->setMaxVisibleItems(20);
    address_box_->installEventFilter(this);
    address_box_->lineEdit()->installEventFilter(this);
    completer_ = new QCompleter(address_box_->model(), this);
    completer_->setCaseSensitivity(Qt::CaseInsensitive);
    completer_->setFilterMode(Qt::MatchContains);
    completer_->setCompletionMode(QCompleter::PopupCompletion);
    address_box_->setCompleter(completer_);
    connect(address_box_, &QComboBox::activated, this, [this](int index) { navigate(address_box_->itemText(index)); });

    content_ = new QWidget(this);
    content_stack_ = new QStackedLayout(content_);
    content_stack_->setContentsMargins(0, 0, 0, 0);
    browser_ = new QWebEngineView(content_);
    browser_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(browser_, &QWidget::customContextMenuRequested, this, &CQVXView::show_page_menu);
    content_stack_->addWidget(browser_);
    page_ = new CQVXPage(QWebEngineProfile::defaultProfile(), this);
    browser_->setPage(page_);
    /* A page that fails gets the viewer's own page, never the engine's. */
    page_->settings()->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
    connect(page_, &QWebEnginePage::titleChanged, this, &CQVXView::on_title_changed);
    connect(page_, &QWebEnginePage::urlChanged, this, &CQVXView::on_url_changed);
    connect(page_, &QWebEnginePage::loadingChanged, this, &CQVXView::on_loading_changed);
    connect(page_, &QWebEnginePage::loadFinished, this, [this] {
        page_->setZoomFactor(kZoom[text_size_]);
        const bool back_forward = std::exchange(back_forward_, false);
        if (!highlight_.isEmpty()) {
            const QStringList words = std::exchange(highlight_, {});
            if (highlight_url_.isEmpty() || highlight_url_ == document_url())
                mark_words(words, true);
        } else if (back_forward && marked_pages_.contains(document_url())) {
            mark_words(marked_pages_.value(document_url()), false); /* where the reader left it */
        }
        update_command_state();
    });
    connect(page_, &QWebEnginePage::linkHovered, this, [this](const QString &url) {
        emit link_hovered(url.isEmpty() ? QString() : QvfsAddressMap::instance().to_visible(QUrl(url)));
    });
    connect(page_, &QWebEnginePage::printRequested, this, &CQVXView::print);
    connect(page_, &QWebEnginePage::selectionChanged, this, [this] {
        if (!page_copy && page_->hasSelection())
            emit copy_refused();
    });
    connect(browser_, &QWebEngineView::printFinished, this, [this] { printing_ = false; });

    find_bar_ = new CFindBar(this);
    connect(find_bar_, &CFindBar::find_requested, this, &CQVXView::find);
    connect(find_bar_, &CFindBar::closed, this, [this] {
        page_->findText(QString());
        layout_children();
        browser_->setFocus();
    });
    /* Ctrl+F, F3 and Shift+F3: the find of the page shown (a page
     * document's own find while one is shown). */
    for (QKeySequence::StandardKey which : {QKeySequence::Find, QKeySequence::FindNext, QKeySequence::FindPrevious}) {
        auto *key = new QShortcut(which, this);
        key->setContext(Qt::WidgetWithChildrenShortcut);
        connect(key, &QShortcut::activated, this, [this, which] { find_key(which); });
    }

    /* Page documents are shown over the browser. */
    page_host_ = CPageDocumentHost::attach(this);

    /* Ctrl+C and the context menu on the page: the keys go to the widget
     * the engine renders into, a child it makes (and makes anew) inside
     * the browser. */
    browser_->installEventFilter(this);
    for (QWidget *child : browser_->findChildren<QWidget *>())
        child->installEventFilter(this);

    refill_address_box();
    set_text_size(kDefaultTextSize);
    set_dark_pages(dark_pages_default_on);
    setFocusPolicy(Qt::StrongFocus);
}

CQVXView::~CQVXView() = default;

void CQVXView::highlight_words(const QStringList &words, const QString &url)
{
    /* kept for the next load too: the page may still be the one before */
    highlight_url_ = url;
    highlight_ = words;
    if (url.isEmpty() || url == document_url())
        mark_words(words, true);
}

void CQVXView::mark_words(const QStringList &words, bool scroll)
{
    if (words.isEmpty())
        return;
    /* the page keeps its marks for Back and Forward (kMarkedPages pages at
     * most: beyond that one of the others is forgotten) */
    const QString page = document_url();
    if (!marked_pages_.contains(page) && marked_pages_.size() >= kMarkedPages)
        marked_pages_.erase(marked_pages_.begin());
    marked_pages_.insert(page, words);
    /* The words travel as JSON data, never as script text. */
    const QString list = QString::fromUtf8(
        QJsonDocument(QJsonArray::fromStringList(words)).toJson(QJsonDocument::Compact));
    static const char kMarkScript[] = R"JS((function(words, scroll){
  if (!document.body) return;
  if (!document.getElementById('qvx-hit-style')) {
    var st = document.createElement('style'); st.id = 'qvx-hit-style';
    st.textContent = 'mark.qvx-hit.qvx-current{background:#ff9632;}';
    (document.head || document.body).appendChild(st);
  }
  document.querySelectorAll('mark.qvx-hit').forEach(function(m){ m.replaceWith(document.createTextNode(m.textContent)); });
  var parts = words.filter(function(w){ return w.length > 0; }).map(function(w){
    return w.replace(/[^A-Za-z0-9_\u0080-\uffff]/g, function(c){ return '\\' + c; }); });
  if (!parts.length) return;
  var re = new RegExp('(' + parts.join('|') + ')', 'gi');
  var walk = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT, null), nodes = [], n;
  while ((n = walk.nextNode())) {
    var tag = n.parentNode && n.parentNode.nodeName;
    re.lastIndex = 0;
    if (tag !== 'SCRIPT' && tag !== 'STYLE' && re.test(n.data)) nodes.push(n);
  }
  nodes.forEach(function(node){
    var f = document.createDocumentFragment(), last = 0, s = node.data, m;
    re.lastIndex = 0;
    while ((m = re.exec(s))) {
      f.appendChild(document.createTextNode(s.slice(last, m.index)));
      var k = document.createElement('mark'); k.className = 'qvx-hit'; k.textContent = m[0]; f.appendChild(k);
      last = m.index + m[0].length;
    }
    f.appendChild(document.createTextNode(s.slice(last)));
    node.parentNode.replaceChild(f, node);
  });
  var first = document.querySelector('mark.qvx-hit');
  if (scroll && first) { first.classList.add('qvx-current'); first.scrollIntoView({block: 'center'}); }
}))JS";
    page_->runJavaScript(QString::fromUtf8(kMarkScript) + u'(' + list +
                         (scroll ? QStringLiteral(",true);") : QStringLiteral(",false);")));
}

void CQVXView::step_marks(bool backward)
{
    /* The next (or previous) mark becomes the current one and is scrolled
     * to; the answer is its index, or -1 when the page has no mark. */
    static const char kStepScript[] = R"JS((function(step){
  var ms = document.querySelectorAll('mark.qvx-hit');
  if (!ms.length) return -1;
  var i = -1;
  ms.forEach(function(m, k){ if (m.classList.contains('qvx-current')) i = k; });
  if (i >= 0) ms[i].classList.remove('qvx-current');
  i = i < 0 ? (step > 0 ? 0 : ms.length - 1) : (i + step + ms.length) % ms.length;
  ms[i].classList.add('qvx-current');
  ms[i].scrollIntoView({block: 'center'});
  return i;
}))JS";
    QPointer<CQVXView> self(this);
    page_->runJavaScript(QString::fromUtf8(kStepScript) + (backward ? QStringLiteral("(-1);") : QStringLiteral("(1);")),
                         [self](const QVariant &index) {
                             if (self && index.toInt() < 0)
                                 self->show_find_bar(); /* no marks: F3 finds, as always */
                         });
}

void CQVXView::navigate(const QString &url)
{
    if (url.isEmpty())
        return;
    if (url.startsWith(QLatin1String("qvfs:"), Qt::CaseInsensitive)) {
        QUrl internal = QvfsAddressMap::instance().to_internal(url);
        if (internal.isEmpty())
            return;
        browser_->setUrl(internal);
    } else {
        browser_->setUrl(QUrl::fromUserInput(url));
    }
}

void CQVXView::run_address_text(const QString &text)
{
    const AddressInput input = classify_address_input(text);
    switch (input.kind) {
    case AddressInput::kEmpty:
        return;
    case AddressInput::kPackageAddress:
    case AddressInput::kUrl:
        navigate(input.target);
        return;
    case AddressInput::kWords:
        emit full_text_search(input.target);
        return;
    }
}

QString CQVXView::document_url() const { return QvfsAddressMap::instance().to_visible(page_->url()); }

void CQVXView::set_text_size(int level)
{
    text_size_ = qBound(0, level, 4);
    page_->setZoomFactor(kZoom[text_size_]);
}

void CQVXView::go_back() { browser_->back(); }
void CQVXView::go_forward() { browser_->forward(); }
void CQVXView::refresh() { browser_->reload(); }
void CQVXView::stop() { browser_->stop(); }

bool CQVXView::user_gesture_recent() const
{
    return last_user_input_.isValid() && last_user_input_.elapsed() < kUserGestureMs;
}

bool CQVXView::before_navigate(const QUrl &url, bool is_main_frame, QWebEnginePage::NavigationType type)
{
    if (is_main_frame)
        back_forward_ = type == QWebEnginePage::NavigationTypeBackForward; /* the marks come back */
    /* What the page does by itself (links, scripts, forms, redirects) as
     * against what the viewer or the user asks for (an address, back and
     * forward, reload). */
    const bool by_page = type != QWebEnginePage::NavigationTypeTyped &&
        type != QWebEnginePage::NavigationTypeBackForward && type != QWebEnginePage::NavigationTypeReload;
    /* Links outside the packages go to the desktop's programs, when the
     * user clicked them: a page never sends the desktop anywhere by itself
     * and never loads an outside address into a window or a frame. */
    if (is_outside_link(url)) {
        const bool asked = !by_page || (type == QWebEnginePage::NavigationTypeLinkClicked && user_gesture_recent());
        if (is_main_frame)
            refused_ = url;
        if (asked)
            QDesktopServices::openUrl(url);
        else
            emit navigation_refused(url);
        if (opened_by_page_ && is_main_frame)
            emit close_requested();
        return false;
    }
    /* The machine's files are no place for a page to go (the profile
     * blocks their requests too). */
    if (by_page && is_blocked_request_scheme(url.scheme())) {
        if (is_main_frame)
            refused_ = url;
        emit navigation_refused(url);
        if (opened_by_page_ && is_main_frame)
            emit close_requested();
        return false;
    }
    const QString visible = QvfsAddressMap::instance().to_visible(url);
    /* Page documents are shown only while their viewer is available: a
     * URL whose last extension is ".pdf" exactly (not ".PDF", not
     * "x.pdf#p=2"; "a.pdf.d/b.pdf" is one). */
    if (is_page_document(visible.toStdString(), ExtensionCase::exact) && !page_documents) {
        refused_ = url;
        return false;
    }
    opened_by_page_ = false;
    /* The history: the page's own navigations; not those inside a frame,
     * not the redirects that follow one, not pages the viewer makes. */
    if (history_ && is_main_frame && type != QWebEnginePage::NavigationTypeRedirect &&
        visible != QLatin1String("about:blank") && !visible.isEmpty() && url.scheme() != QLatin1String("data")) {
        history_->add_to_history(visible);
        refill_address_box();
    }
    return true;
}

CQVXView *CQVXView::new_window()
{
    CQVXView *view = nullptr;
    emit new_window_requested(&view);
    if (view) {
        view->opened_by_page_ = true;
        /* The engine opens a window for a page only on the user's gesture,
         * which then counts for the window's first navigation too. */
        view->last_user_input_ = last_user_input_;
    }
    return view;
}

void CQVXView::refill_address_box()
{
    /* Entry 0, the URL being visited, becomes the box's text: the combo
     * box takes a text left in it that names another entry for a choice
     * of that entry when it loses the focus. */
    QSignalBlocker block(address_box_);
    address_box_->clear();
    if (history_)
        address_box_->addItems(history_->history());
    if (address_box_->count() > 0)
        address_box_->setCurrentIndex(0);
}

void CQVXView::update_command_state()
{
    const bool back = page_->history()->canGoBack();
    const bool forward = page_->history()->canGoForward();
    if (back == back_enabled_ && forward == forward_enabled_)
        return;
    back_enabled_ = back;
    forward_enabled_ = forward;
    emit command_state_changed();
}

void CQVXView::on_url_changed(const QUrl &url)
{
    QString visible = QvfsAddressMap::instance().to_visible(url);
    if (!address_box_->lineEdit()->hasFocus() && url.scheme() != QLatin1String("data"))
        address_box_->setEditText(visible);
    page_->setZoomFactor(kZoom[text_size_]);
    update_command_state();
    emit link_hovered(QString()); /* the link under the pointer is gone */
}

void CQVXView::on_loading_changed(const QWebEngineLoadingInfo &info)
{
    if (info.status() != QWebEngineLoadingInfo::LoadFailedStatus)
        return;
    const QUrl url = info.url();
    if (url == refused_ || url.scheme() == QLatin1String("data") || info.errorCode() == -3 /* aborted */)
        return;
    /* A failure the bridge did not answer (no handler, an address outside
     * the packages): the viewer's page, naming what was not found. */
    const QString package = url.scheme() == QLatin1String(kQvfhScheme)
        ? QvfsAddressMap::instance().package_for(url.host())
        : QString();
    const QString path = package.isEmpty() ? QvfsAddressMap::instance().to_visible(url) : url.path(QUrl::FullyDecoded);
    page_->setHtml(QString::fromUtf8(missing_topic_page(package, path)), url);
}

void CQVXView::on_title_changed(const QString &text)
{
    const quint64 request = ++title_request_; /* an answer still on its way is stale now */
    const QString shown = QString(document_url()).replace(QLatin1String("%20"), QLatin1String(" "));
    if (text.isEmpty() || text == QLatin1String("about:blank") || page_->url().scheme() == QLatin1String("data"))
        return;
    doc_->set_url(shown);
    /* A page without a title of its own is reported under its address
     * ("(无标题)" says the same): take the title from the topic's metadata
     * then. The metadata is read on a worker (its package may be busy for
     * seconds); the title follows when it arrives. */
    const QUrl url = page_->url();
    const bool untitled = text == url.toString() || text == url.toDisplayString() || url.toString().endsWith(text) ||
        text == shown || text == QStringLiteral("(无标题)");
    if (!untitled || url.scheme() != QLatin1String(kQvfhScheme)) {
        apply_title(request, untitled ? shown : text);
        return;
    }
    auto meta = std::make_shared<topic_meta>();
    meta->package = QvfsAddressMap::instance().package_for(url.host()).toStdString();
    meta->topic_path = url.path(QUrl::FullyDecoded).toStdString();
    QPointer<CQVXView> self(this);
    const bool started = qvx::workers::WorkerPool::application().start([self, meta, request, shown] {
        const bool found = read_topic_meta(*meta) && !meta->title.empty();
        const QString title = found ? QString::fromStdString(meta->title) : shown;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, request, title] {
                if (self)
                    self->apply_title(request, title);
            },
            Qt::QueuedConnection);
    });
    if (!started)
        apply_title(request, shown); /* the program is ending */
}

void CQVXView::set_shown_title(const QString &title) { apply_title(++title_request_, title); }

void CQVXView::apply_title(quint64 request, const QString &title)
{
    if (request != title_request_)
        return; /* the page's title changed again meanwhile */
    doc_->set_title(title);
    emit topic_changed(this);
}

/* ---------------------------------------------------------------- find */

void CQVXView::show_find_bar()
{
    find_bar_->open();
    layout_children();
    if (!find_bar_->text().isEmpty())
        find(find_bar_->text(), false);
}

void CQVXView::find_key(QKeySequence::StandardKey which)
{
    /* A page document shown takes the key for its own find; the page's
     * find bar never opens over it. */
    if (page_host_ && page_host_->has_document()) {
        const QKeySequence keys(which);
        if (keys.isEmpty())
            return;
        QKeyEvent event(QEvent::KeyPress, keys[0].key(), keys[0].keyboardModifiers());
        page_host_->translate_accelerator(&event);
        return;
    }
    /* with nothing to find, F3 and Shift+F3 step through the search's marks */
    if (which != QKeySequence::Find && (find_bar_->isHidden() || find_bar_->text().isEmpty()) &&
        marked_pages_.contains(document_url()))
        step_marks(which == QKeySequence::FindPrevious);
    else if (which == QKeySequence::Find || find_bar_->isHidden() || find_bar_->text().isEmpty())
        show_find_bar();
    else
        find(find_bar_->text(), which == QKeySequence::FindPrevious);
}

void CQVXView::find(const QString &text, bool backward)
{
    if (text.isEmpty()) {
        ++find_serial_;
        page_->findText(QString());
        find_bar_->show_result(0, 0);
        return;
    }
    /* Only the answer of the latest search counts: the engine also answers
     * the ones it dropped for it. */
    const unsigned serial = ++find_serial_;
    QPointer<CQVXView> self(this);
    page_->findText(text, backward ? QWebEnginePage::FindBackward : QWebEnginePage::FindFlags(),
                    [self, serial](const QWebEngineFindTextResult &result) {
                        if (self && serial == self->find_serial_)
                            self->find_bar_->show_result(result.activeMatch(), result.numberOfMatches());
                    });
}

/* ---------------------------------------------------------------- print */

void CQVXView::print_document(QPrinter *printer, std::function<void(bool)> done)
{
    if (printing_) {
        if (done)
            done(false);
        return;
    }
    printing_ = true;
    auto *once = new QObject(this);
    connect(browser_, &QWebEngineView::printFinished, once, [once, done = std::move(done)](bool ok) {
        once->deleteLater();
        if (done)
            done(ok);
    });
    browser_->print(printer);
}

void CQVXView::print()
{
    QPrintDialog dialog(&topic_printer(), this);
    dialog.setObjectName(QStringLiteral("print_dialog"));
    if (dialog.exec() != QDialog::Accepted)
        return;
    print_document(&topic_printer(), {});
}

void CQVXView::print_preview()
{
    QPrintPreviewDialog dialog(&topic_printer(), this);
    dialog.setObjectName(QStringLiteral("print_preview"));
    /* The preview asks for the pages at once; the engine prints them
     * asynchronously, so the request waits in a local event loop. */
    connect(&dialog, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter *printer) {
        QEventLoop loop;
        print_document(printer, [&loop](bool) { loop.quit(); });
        loop.exec();
    });
    dialog.exec();
}

void CQVXView::page_setup(QWidget *parent)
{
    QPageSetupDialog dialog(&topic_printer(), parent);
    dialog.exec();
}

/* ---------------------------------------------------------------- widgets */

void CQVXView::show_page_menu(const QPoint &pos)
{
    if (!page_copy)
        return;
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("page_menu"));
    QAction *copy = menu.addAction(res_string(kStrPageCopy), this,
                                   [this] { page_->triggerAction(QWebEnginePage::Copy); });
    copy->setEnabled(page_->hasSelection());
    menu.addAction(res_string(kStrPageSelectAll), this, [this] { page_->triggerAction(QWebEnginePage::SelectAll); });
    menu.exec(browser_->mapToGlobal(pos));
}

void CQVXView::relocalise() { find_bar_->relocalise(); }

void CQVXView::layout_children()
{
    const int label_width = label_->width();
    const int box_height = address_box_->sizeHint().height();
    address_box_->setGeometry(label_width + 2, 0, width() - label_width - 2, box_height);
    const int bar_height = find_bar_->isVisible() ? find_bar_->sizeHint().height() : 0;
    content_->setGeometry(0, box_height, width(), qMax(0, height() - box_height - bar_height));
    if (bar_height)
        find_bar_->setGeometry(0, height() - bar_height, width(), bar_height);
}

void CQVXView::resizeEvent(QResizeEvent *) { layout_children(); }

void CQVXView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    QRect r(2, 0, label_->width(), address_box_->sizeHint().height());
    p.fillRect(QRect(0, 0, r.right() + 2, r.height()), palette().color(QPalette::Window));
    p.setFont(font_);
    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(r.adjusted(0, 3, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, QStringLiteral("URL:"));
}

void CQVXView::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    address_box_->lineEdit()->setFocus();
}

bool CQVXView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == address_box_ || watched == address_box_->lineEdit()) {
        /* Enter in the box runs its text (taken here: the combo box would
         * hand the key back to its edit field a second time). */
        if (event->type() == QEvent::KeyPress && watched == address_box_->lineEdit()) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                run_address_text(address_box_->currentText());
                return true;
            }
        }
        if (event->type() == QEvent::FocusIn)
            address_box_flag_ = true;
        else if (event->type() == QEvent::FocusOut)
            address_box_flag_ = false;
        return false;
    }
    if (watched == browser_ && event->type() == QEvent::ChildAdded) {
        if (QObject *child = static_cast<QChildEvent *>(event)->child(); child->isWidgetType())
            child->installEventFilter(this);
        return false;
    }
    /* The user's own input on the page: what lets a link it clicks leave
     * for the desktop's browser. */
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::KeyPress:
    case QEvent::TouchBegin:
        last_user_input_.start();
        break;
    default:
        break;
    }
    /* A text field of the page keeps Backspace (elsewhere on the page it
     * goes back). */
    if (event->type() == QEvent::ShortcutOverride && watched->isWidgetType()) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Backspace && key->modifiers() == Qt::NoModifier &&
            static_cast<QWidget *>(watched)->inputMethodQuery(Qt::ImEnabled).toBool()) {
            event->accept();
            return true;
        }
    }
    /* No copying from pages unless it is allowed: Ctrl+C on the page is
     * swallowed; the address box and the find bar are not watched here. */
    if (!page_copy && (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride)) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->matches(QKeySequence::Copy)) {
            event->accept();
            if (event->type() == QEvent::KeyPress)
                emit copy_refused();
            return true;
        }
    }
    return false;
}
