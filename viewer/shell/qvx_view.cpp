/*
 * Implements a topic view: an editable address box with history above a web view whose page is a
 * CQVXPage on the default profile. QvfsAddressMap translates visible qvfs addresses to internal
 * ones on the way in (navigate) and back on the way out (document_url, on_url_changed,
 * before_navigate), so the box shows the qvfs form. before_navigate records main-frame loads in
 * the shared history store and refills the box. on_title_changed sets the document's URL and title
 * and then signals the frame. Search words are marked in the page by an injected script, held over
 * to the next load when the target page is not shown yet.
 */
#include "qvx_view.h"

#include <QJsonArray>
#include <QJsonDocument>

#include "bridge/qvfs_address.h"
#include "mru_file.h"
#include "qvx_doc.h"
#include "qvx_page.h"
#include "topic_meta_file.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QWebEngineHistory>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>

namespace {

// A switch shared by all views, set through set_page_documents_available and read by
// before_navigate.
bool page_documents_available = false;

const QColor kLabelBackground(240, 245, 251);
const QColor kLabelText(6, 44, 114);
// Zoom factor for each text-size level 0–4; level 2 (1.0) is the one the constructor sets.
constexpr qreal kZoom[5] = {0.7, 0.85, 1.0, 1.2, 1.45};

} // namespace

void CQVXView::set_page_documents_available(bool available) { page_documents_available = available; }

CQVXView::CQVXView(CQVXDoc *doc, qvx::CMruFile *history, QWidget *parent)
    : QWidget(parent), doc_(doc), history_(history)
{
    font_ = QApplication::font();
    label_ = new QLabel(QStringLiteral("URL:"), this);
    label_->setFont(font_);
    label_->resize(29, 20);
    // The label stays hidden and only supplies its width of 29. paintEvent draws the "URL:" text
    // itself.
    label_->hide();

    address_box_ = new QComboBox(this);
    address_box_->setEditable(true);
    // Typed addresses never become items; the item list comes only from the history, through
    // refill_address_box.
    address_box_->setInsertPolicy(QComboBox::NoInsert);
    address_box_->setFont(font_);
    address_box_->setMaxVisibleItems(20);
    address_box_->installEventFilter(this);
    address_box_->lineEdit()->installEventFilter(this);
    connect(address_box_->lineEdit(), &QLineEdit::returnPressed, this,
            [this] { navigate(address_box_->currentText().trimmed()); });
    connect(address_box_, &QComboBox::activated, this,
            [this](int index) { navigate(address_box_->itemText(index)); });

    browser_ = new QWebEngineView(this);
    browser_->setContextMenuPolicy(Qt::NoContextMenu);
    page_ = new CQVXPage(QWebEngineProfile::defaultProfile(), this);
    browser_->setPage(page_);
    page_->settings()->setAttribute(QWebEngineSettings::ErrorPageEnabled, true);
    connect(page_, &QWebEnginePage::titleChanged, this, &CQVXView::on_title_changed);
    connect(page_, &QWebEnginePage::urlChanged, this, &CQVXView::on_url_changed);
    // The pending words are taken out, so they apply to a single load. They are marked only when
    // no target was given or the loaded document is that target.
    connect(page_, &QWebEnginePage::loadFinished, this, [this] {
        if (!highlight_.isEmpty()) {
            const QStringList words = std::exchange(highlight_, {});
            if (highlight_url_.isEmpty() || highlight_url_ == document_url())
                mark_words(words);
        }
        // History is read again after every load and the frame is told, so Back and Forward follow
        // the page.
        back_enabled_ = page_->history()->canGoBack();
        forward_enabled_ = page_->history()->canGoForward();
        emit command_state_changed();
    });
    /* Ctrl+C on the page: the keys go to the widget the engine renders
     * into, a child it makes (and makes anew) inside the browser. */
    browser_->installEventFilter(this);
    // Widgets that already exist get the filter now; ones the engine creates later are caught
    // through ChildAdded in eventFilter.
    for (QWidget *child : browser_->findChildren<QWidget *>())
        child->installEventFilter(this);

    refill_address_box();
    set_text_size(2);
    setFocusPolicy(Qt::StrongFocus);
}

CQVXView::~CQVXView() = default;

void CQVXView::highlight_words(const QStringList &words, const QString &url)
{
    /* kept for the next load too: the page may still be the one before */
    highlight_url_ = url;
    highlight_ = words;
    // Marking at once covers a target that is already shown and will not load again.
    if (url.isEmpty() || url == document_url())
        mark_words(words);
}

void CQVXView::mark_words(const QStringList &words)
{
    if (words.isEmpty())
        return;
    /* The words travel as JSON data, never as script text. */
    const QString list = QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(words)).toJson(QJsonDocument::Compact));
    // The script first unwraps earlier qvx-hit marks. It escapes every character outside letters,
    // digits, underscore and non-ASCII so that each word matches literally. It then wraps every
    // case-insensitive match in a mark element, skipping SCRIPT and STYLE text. Text nodes are
    // collected before any is replaced, so the tree walk is not disturbed.
    static const char kMarkScript[] = R"JS((function(words){
  if (!document.body) return;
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
}))JS";
    // The call made is "(function(words){…})([...]);".
    page_->runJavaScript(QString::fromUtf8(kMarkScript) + u'(' + list + QStringLiteral(");"));
}

void CQVXView::navigate(const QString &url)
{
    if (url.isEmpty())
        return;
    // Only qvfs addresses, in any letter case, go through the map, and one the map does not know
    // is dropped without loading. Anything else is read as user input, so a bare host name gets
    // the http scheme.
    if (url.startsWith(QLatin1String("qvfs:"), Qt::CaseInsensitive)) {
        QUrl internal = QvfsAddressMap::instance().to_internal(url);
        if (internal.isEmpty())
            return;
        browser_->setUrl(internal);
    } else {
        browser_->setUrl(QUrl::fromUserInput(url));
    }
}

QString CQVXView::document_url() const
{
    return QvfsAddressMap::instance().to_visible(page_->url());
}

void CQVXView::set_text_size(int level)
{
    // Out-of-range levels are clamped: 7 becomes 4 (zoom 1.45) and −1 becomes 0 (zoom 0.7).
    text_size_ = qBound(0, level, 4);
    page_->setZoomFactor(kZoom[text_size_]);
}

void CQVXView::go_back() { browser_->back(); }
void CQVXView::go_forward() { browser_->forward(); }
void CQVXView::refresh() { browser_->reload(); }
void CQVXView::stop() { browser_->stop(); }

bool CQVXView::before_navigate(const QUrl &url, bool is_main_frame)
{
    const QString visible = QvfsAddressMap::instance().to_visible(url);
    /* Page documents are shown only while their viewer is available. */
    int pdf = visible.indexOf(QLatin1String(".pdf"));
    // The first ".pdf" must end the address (case-sensitive). For example, "x/a.pdf" gives 3 + 4
    // == 7, so it is refused while page documents are off.
    if (pdf >= 0 && pdf + 4 == visible.size() && !page_documents_available)
        return false;
    // Only main-frame loads of a real address enter the history; sub-frames, about:blank and empty
    // addresses are skipped. The box is refilled at once so the new entry is listed.
    if (history_ && is_main_frame && visible != QLatin1String("about:blank") && !visible.isEmpty()) {
        history_->addToHistory(visible);
        refill_address_box();
    }
    return true;
}

CQVXView *CQVXView::new_window()
{
    CQVXView *view = nullptr;
    // The frame fills in view during the emit. With nothing connected, the result stays null.
    emit new_window_requested(&view);
    return view;
}

void CQVXView::refill_address_box()
{
    // Signals are blocked so that replacing the whole list is not reported to connected slots.
    QSignalBlocker block(address_box_);
    address_box_->clear();
    if (history_)
        address_box_->addItems(history_->history());
    if (address_box_->count() > 0)
        address_box_->setCurrentIndex(0);
}

void CQVXView::on_url_changed(const QUrl &url)
{
    QString visible = QvfsAddressMap::instance().to_visible(url);
    // The text is left alone while the user is typing in the box.
    if (!address_box_->lineEdit()->hasFocus())
        address_box_->setEditText(visible);
    back_enabled_ = page_->history()->canGoBack();
    forward_enabled_ = page_->history()->canGoForward();
    emit command_state_changed();
}

void CQVXView::on_title_changed(const QString &text)
{
    // %20 is shown as a space, so "a%20b.htm" appears as "a b.htm".
    const QString shown = QString(document_url()).replace(QLatin1String("%20"), QLatin1String(" "));
    // Titles the engine reports for blank or untitled pages leave the document unchanged and emit
    // nothing.
    if (text.isEmpty() || text == QLatin1String("about:blank") || text == QLatin1String("(无标题)"))
        return;
    doc_->set_url(shown);
    /* A page without a title of its own is reported under its address:
     * take the title from the topic's metadata then. */
    const QUrl url = page_->url();
    // A title counts as untitled when it equals the URL in either form, is a tail of it, or equals
    // the shown address.
    const bool untitled = text == url.toString() || text == url.toDisplayString() ||
                          url.toString().endsWith(text) || text == shown;
    // For qvfh pages, the package is found from the host and the path is decoded. The metadata
    // title wins, and the shown address is the fallback.
    if (untitled && url.scheme() == QLatin1String(kQvfhScheme)) {
        topic_meta meta;
        meta.package = QvfsAddressMap::instance().package_for(url.host()).toStdString();
        meta.topic_path = url.path(QUrl::FullyDecoded).toStdString();
        if (read_topic_meta(meta) && !meta.title.empty())
            doc_->set_title(QString::fromStdString(meta.title));
        else
            doc_->set_title(shown);
    } else {
        doc_->set_title(untitled ? shown : text);
    }
    // The frame reacts by updating its open-topic map and its caption.
    emit topic_changed(this);
}

void CQVXView::layout_children()
{
    const int label_width = label_->width();
    const int box_height = address_box_->sizeHint().height();
    // The box starts at the label width plus 2 (29 + 2 = 31) and fills the rest of the row. The
    // browser takes the remaining height, never below 0.
    address_box_->setGeometry(label_width + 2, 0, width() - label_width - 2, box_height);
    browser_->setGeometry(0, box_height, width(), qMax(0, height() - box_height));
}

void CQVXView::resizeEvent(QResizeEvent *) { layout_children(); }

void CQVXView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    QRect r(2, 0, label_->width(), address_box_->sizeHint().height());
    // With r = (2, 0, 29, h), r.right() is 30, so the background fills 32 pixels from x 0. The
    // text is drawn 3 pixels lower.
    p.fillRect(QRect(0, 0, r.right() + 2, r.height()), kLabelBackground);
    p.setFont(font_);
    p.setPen(kLabelText);
    p.drawText(r.adjusted(0, 3, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap,
               QStringLiteral("URL:"));
}

void CQVXView::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    // Focus given to the view moves on to the address box's editor.
    address_box_->lineEdit()->setFocus();
}

bool CQVXView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == address_box_ || watched == address_box_->lineEdit()) {
        // address_box_flag_ follows focus on the box or its editor. Their events are always passed
        // on.
        if (event->type() == QEvent::FocusIn)
            address_box_flag_ = true;
        else if (event->type() == QEvent::FocusOut)
            address_box_flag_ = false;
        return false;
    }
    if (watched == browser_ && event->type() == QEvent::ChildAdded) {
        // Widgets the engine adds to the browser later get the filter too, so the copy block
        // follows a replaced render widget.
        if (QObject *child = static_cast<QChildEvent *>(event)->child(); child->isWidgetType())
            child->installEventFilter(this);
        return false;
    }
    /* No copying from pages: Ctrl+C on the page is swallowed, inside the
     * address box it copies as usual. */
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride) {
        auto *key = static_cast<QKeyEvent *>(event);
        // ShortcutOverride is caught as well as KeyPress. Accepting it and returning true stops
        // the copy shortcut before the page acts on it.
        if (key->matches(QKeySequence::Copy)) {
            event->accept();
            return true;
        }
    }
    return false;
}
