/*
 * DockPanes: the docks and their windows, showing a pane, the layout
 * record and auto-hide. Divided into: making the docks and windows; what
 * the frame asks of a pane; layout and auto-hide; language.
 */
#include "dock_panes.h"

#include "accessible_names.h"
#include "dlg_content.h"
#include "dlg_index.h"
#include "frame_ids.h"
#include "mru_file.h"
#include "pane_favor.h"
#include "pane_result.h"
#include "resource_text.h"

#include <QAction>
#include <QDataStream>
#include <QDockWidget>
#include <QLabel>
#include <QMainWindow>
#include <QToolBar>
#include <QVBoxLayout>

namespace qvx::shell {

namespace {

constexpr quint32 kLayoutMagic = 0x514c5931; /* "QLY1" */

// saveState and restoreState match docks by object name, so these names must stay the same across
// languages.
QString pane_object_name(int id) { return QStringLiteral("pane_%1").arg(id); }

// Every id not listed, the results pane included, maps to the results pane title.
unsigned pane_title_string(int id)
{
    switch (id) {
    case kPaneContents:
        return kCmdContentsPane;
    case kPaneIndex:
        return kCmdIndexPane;
    case kPaneFavorites:
        return kCmdFavoritesPane;
    default:
        return kCmdResultsPane;
    }
}

/* The text a pane without a window of its own shows. */
unsigned placeholder_string(int id)
{
    switch (id) {
    case kPaneFavorites:
        return kStrNoFavoritesYet;
    case kPaneResults:
        return kStrNoSearchResults;
    default:
        return kStrPanePlaceholder;
    }
}

} // namespace

// Only stores its arguments; no dock exists until create() runs, and the store is held by
// reference, so it must outlive this object.
DockPanes::DockPanes(QMainWindow *frame, qvx::CMruFile &store, QString program_dir)
    : frame_(frame), store_(store), program_dir_(std::move(program_dir))
{
}

/* ---------------------------------------------------------------- docks and windows */

void DockPanes::create()
{
    for (int id : kPaneIds) {
        auto *dock = new QDockWidget(frame_);
        dock->setObjectName(pane_object_name(id));
        dock->setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable |
                          QDockWidget::DockWidgetFloatable);
        dock->setFocusPolicy(Qt::StrongFocus);
        docks_.insert(id, dock);
        // A pane's window is made the first time its dock becomes visible; visibility_changed is
        // emitted on every change either way.
        connect(dock, &QDockWidget::visibilityChanged, this, [this, id](bool visible) {
            if (visible)
                ensure_window(id);
            emit visibility_changed();
        });
    }
    // Contents, Index and Favorites share the left area as tabs; Results sits alone at the bottom.
    frame_->addDockWidget(Qt::LeftDockWidgetArea, docks_[kPaneContents]);
    frame_->addDockWidget(Qt::LeftDockWidgetArea, docks_[kPaneIndex]);
    frame_->addDockWidget(Qt::LeftDockWidgetArea, docks_[kPaneFavorites]);
    frame_->addDockWidget(Qt::BottomDockWidgetArea, docks_[kPaneResults]);
    frame_->tabifyDockWidget(docks_[kPaneContents], docks_[kPaneIndex]);
    frame_->tabifyDockWidget(docks_[kPaneIndex], docks_[kPaneFavorites]);
    frame_->resizeDocks({docks_[kPaneContents]}, {250}, Qt::Horizontal);
    frame_->resizeDocks({docks_[kPaneResults]}, {120}, Qt::Vertical);
    /* The favorites window is made at once; the others on first display. */
    ensure_window(kPaneFavorites);
    // Contents becomes the front tab; the record taken next is the default layout after this
    // arrangement.
    docks_[kPaneContents]->raise();
    initial_layout_ = layout_record();
}

CPaneFavor *DockPanes::favorites() const { return qobject_cast<CPaneFavor *>(window(kPaneFavorites)); }

std::unique_ptr<QWidget> DockPanes::create_window(int id, QWidget *dock)
{
    // Returns null for an id without a window class, and ensure_window then builds a placeholder.
    if (id == kPaneContents) {
        auto pane = std::make_unique<CDlgContent>(dock);
        connect(pane.get(), &CDlgContent::open_topic, this, &DockPanes::open_topic);
        // Queued, so the packages request is emitted only after this pane is installed in its
        // dock; the QPointer skips it if the pane is destroyed first.
        QMetaObject::invokeMethod(
            this,
            [this, contents = QPointer<CDlgContent>(pane.get())] {
                if (contents)
                    emit contents_packages_wanted();
            },
            Qt::QueuedConnection);
        return pane;
    }
    if (id == kPaneIndex) {
        auto pane = std::make_unique<CDlgIndex>(qvx::search::KeywordEngine::search_engine(), program_dir_, dock);
        connect(pane.get(), &CDlgIndex::open_topic, this, &DockPanes::open_topic);
        connect(pane.get(), &CDlgIndex::keyword_hits, this, &DockPanes::show_hits);
        return pane;
    }
    if (id == kPaneResults) {
        auto pane = std::make_unique<CPaneResult>(dock);
        connect(pane.get(), &CPaneResult::open_topic, this, &DockPanes::open_topic);
        return pane;
    }
    if (id == kPaneFavorites) {
        auto pane = std::make_unique<CPaneFavor>(dock);
        // The favorites move from the store into the pane, and the store then gets the pane's list
        // back.
        pane->fill(store_.take_favorites());
        /* The store holds the pane's list from now on, so that a save at
         * any time keeps every favorite. */
        store_.replace_favorites(pane->favorites());
        connect(pane.get(), &CPaneFavor::open_topic, this, &DockPanes::open_topic);
        connect(pane.get(), &CPaneFavor::full_text_search, this, &DockPanes::full_text_search);
        connect(pane.get(), &CPaneFavor::favorites_back, this, &DockPanes::favorites_back);
        return pane;
    }
    return nullptr;
}

void DockPanes::ensure_window(int id)
{
    QDockWidget *dock = docks_.value(id);
    // Does nothing for an unknown id or a window that already exists, so repeated calls from
    // visibility changes do no harm.
    if (!dock || window(id))
        return;
    std::unique_ptr<QWidget> made = create_window(id, dock);
    if (!made) {
        made = std::make_unique<QWidget>(dock);
        auto *label = new QLabel(res_string(kStrPanePlaceholder), made.get());
        label->setObjectName(QStringLiteral("placeholder"));
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        label->setEnabled(false);
        auto *layout = new QVBoxLayout(made.get());
        layout->addWidget(label);
        layout->addStretch();
    } else if (id == kPaneContents || id == kPaneIndex) {
        // Only the contents and index windows are reported, each with its dialog template id.
        emit dialog_made(made.get(), id == kPaneContents ? kDlgContentsPane : kDlgIndexPane);
    }
    made->setObjectName(QStringLiteral("pane_window_%1").arg(id));
    made->setAccessibleName(res_plain_string(pane_title_string(id)));
    // windows_ keeps a non-owning pointer; once setWidget runs, the dock owns the window.
    windows_.insert(id, made.get());
    dock->setWidget(made.release());
    qvx::res::name_controls(dock);
    emit window_created(id);
}

void DockPanes::show(int id)
{
    QDockWidget *dock = docks_.value(id);
    if (!dock)
        return;
    // Taking the pane out of auto_hidden_ means leaving auto-hide will not show it a second time.
    if (auto_hide_ && auto_hidden_.contains(id))
        auto_hidden_.removeAll(id);
    dock->show();
    dock->raise();
    ensure_window(id);
    if (QWidget *w = window(id)) {
        w->setFocus(Qt::ShortcutFocusReason);
        // Focus moves on to the first widget after the window in the focus chain, but only when
        // that widget lies inside it.
        if (QWidget *first = w->nextInFocusChain(); first && w->isAncestorOf(first))
            first->setFocus(Qt::ShortcutFocusReason);
    }
}

bool DockPanes::any_visible() const
{
    for (int id : kPaneIds)
        if (docks_.value(id) && docks_.value(id)->isVisible())
            return true;
    return false;
}

/* ---------------------------------------------------------------- what the frame asks of a pane */

bool DockPanes::show_hits(const QList<IndexHit> &hits)
{
    // A single exact hit only makes and fills the results window without showing its dock; no
    // hits, several hits or a near hit show the pane. Returns false only when the window is not a
    // CPaneResult.
    if (hits.size() != 1 || hits.first().near)
        show(kPaneResults);
    else
        ensure_window(kPaneResults);
    auto *results = qobject_cast<CPaneResult *>(window(kPaneResults));
    if (!results)
        return false;
    results->show_hits(hits);
    return true;
}

void DockPanes::look_up_keyword(const QString &text)
{
    show(kPaneIndex);
    if (auto *index = qobject_cast<CDlgIndex *>(window(kPaneIndex)))
        index->lookup_outside(text);
}

void DockPanes::locate_in_contents(const QString &url)
{
    if (auto *contents = qobject_cast<CDlgContent *>(window(kPaneContents)))
        contents->locate(url);
}

void DockPanes::set_contents_packages(std::vector<qvx::contents::ContentsPackage> packages)
{
    if (auto *contents = qobject_cast<CDlgContent *>(window(kPaneContents)))
        contents->set_packages(std::move(packages));
}

bool DockPanes::refill_keywords(const std::vector<std::string> &packages)
{
    auto *index = qobject_cast<CDlgIndex *>(window(kPaneIndex));
    if (!index)
        return false;
    index->refill_keywords(packages);
    return true;
}

/* ---------------------------------------------------------------- layout and auto-hide */

QByteArray DockPanes::layout_record() const
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_0);
    // Record layout: the magic number, the pane count, each pane id in kPaneIds order, then the
    // frame's saved state.
    out << kLayoutMagic << quint32(std::size(kPaneIds));
    for (int id : kPaneIds)
        out << qint32(id);
    out << frame_->saveState();
    return bytes;
}

bool DockPanes::apply_layout(const QByteArray &record)
{
    QDataStream in(record);
    in.setVersion(QDataStream::Qt_6_0);
    quint32 magic = 0, count = 0;
    in >> magic >> count;
    // Rejects a wrong magic number, a header that fails to read, or a pane count that differs from
    // kPaneIds.
    if (in.status() != QDataStream::Ok || magic != kLayoutMagic || count != std::size(kPaneIds))
        return false;
    QList<int> ids;
    for (quint32 i = 0; i < count; ++i) {
        qint32 id = 0;
        in >> id;
        ids.append(id);
    }
    QByteArray state;
    in >> state;
    // A short read or trailing bytes also reject the record.
    if (in.status() != QDataStream::Ok || !in.atEnd())
        return false;
    // Each pane id must appear exactly once; a repeated or foreign id leaves some id missing and
    // fails here.
    for (int id : kPaneIds)
        if (ids.count(id) != 1)
            return false;
    // The frame changes only from here; every earlier false return leaves the current layout
    // untouched.
    if (!frame_->restoreState(state))
        return false;
    // Each dock that is visible after the restore gets its window now.
    for (int id : kPaneIds)
        if (docks_[id]->isVisible())
            ensure_window(id);
    return true;
}

void DockPanes::toggle_auto_hide()
{
    // Entering auto-hide: each visible pane is remembered and hidden, and gets one text button on
    // a bar in the left toolbar area.
    if (!auto_hide_) {
        auto_hidden_.clear();
        for (int id : kPaneIds)
            if (docks_[id]->isVisible()) {
                auto_hidden_.append(id);
                docks_[id]->hide();
            }
        if (!auto_hide_bar_) {
            auto_hide_bar_ = new QToolBar(frame_);
            auto_hide_bar_->setObjectName(QStringLiteral("auto_hide_bar"));
            auto_hide_bar_->setMovable(false);
            auto_hide_bar_->setToolButtonStyle(Qt::ToolButtonTextOnly);
            frame_->addToolBar(Qt::LeftToolBarArea, auto_hide_bar_);
        }
        // The bar is reused across toggles and cleared each time, so its buttons match the panes
        // just hidden; each button toggles its own dock.
        auto_hide_bar_->clear();
        for (int id : std::as_const(auto_hidden_)) {
            QAction *a = auto_hide_bar_->addAction(docks_[id]->windowTitle());
            connect(a, &QAction::triggered, this, [this, id] {
                QDockWidget *dock = docks_[id];
                if (dock->isVisible())
                    dock->hide();
                else
                    show(id);
            });
        }
        auto_hide_bar_->show();
        auto_hide_ = true;
    } else {
        // Leaving auto-hide shows the panes still remembered; the bar is hidden but kept for the
        // next time.
        for (int id : std::as_const(auto_hidden_))
            docks_[id]->show();
        auto_hidden_.clear();
        if (auto_hide_bar_)
            auto_hide_bar_->hide();
        auto_hide_ = false;
    }
}

/* ---------------------------------------------------------------- language */

void DockPanes::relocalise()
{
    for (int id : kPaneIds) {
        QDockWidget *dock = docks_[id];
        dock->setWindowTitle(res_plain_string(pane_title_string(id)));
        dock->setAccessibleName(dock->windowTitle());
        QWidget *w = window(id);
        if (!w)
            continue;
        w->setAccessibleName(dock->windowTitle());
        // A placeholder is found by its object name and gets the text for its own pane id.
        if (auto *label = w->findChild<QLabel *>(QStringLiteral("placeholder")))
            label->setText(res_string(placeholder_string(id)));
        if (auto *index = qobject_cast<CDlgIndex *>(w))
            index->relocalise();
        if (auto *results = qobject_cast<CPaneResult *>(w))
            results->relocalise();
        if (auto *favor = qobject_cast<CPaneFavor *>(w))
            favor->relocalise();
    }
    if (auto_hide_bar_) {
        const QList<QAction *> actions = auto_hide_bar_->actions();
        // Buttons and auto_hidden_ are paired by position, bounded by the shorter list.
        for (qsizetype i = 0; i < actions.size() && i < auto_hidden_.size(); ++i)
            actions[i]->setText(docks_[auto_hidden_[i]]->windowTitle());
    }
}

} // namespace qvx::shell
