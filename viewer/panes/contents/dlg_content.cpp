/*
 * CDlgContent: the contents pane's controls, the tree built on a worker, and
 * locating a topic in it.
 */
#include "dlg_content.h"

#include "contents_model.h"
#include "dialog_widgets.h"
#include "resource_manager.h"
#include "worker_pool.h"

#include <QBitmap>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPromise>
#include <QSet>
#include <QStyle>
#include <QTreeView>

#include <functional>

using qvx::contents::ContentsNode;
using qvx::contents::ContentsPackage;
using qvx::contents::ContentsTree;

namespace {

// Pixels of this magenta in the bitmap strip become transparent through the mask.
constexpr QRgb kMaskColour = qRgb(255, 0, 255);

QString resource_string(unsigned id, const char *fallback)
{
    std::string text;
    // The fallback text is used both when there is no resource manager and when the string cannot
    // be loaded.
    if (CKRTResourceManager *m = GetResourceManager(); m && m->LoadString(text, id))
        return QString::fromStdString(text);
    return QString::fromUtf8(fallback);
}

/* The places of the nodes below `parent` that the view shows expanded. */
void expanded_places(const QTreeView *view, const QAbstractItemModel *model, const QModelIndex &parent,
                     const std::function<QString(const QModelIndex &)> &place, QSet<QString> &out)
{
    const int rows = model->rowCount(parent);
    for (int r = 0; r < rows; ++r) {
        const QModelIndex i = model->index(r, 0, parent);
        // Only expanded nodes that have children are recorded, and only their subtrees are walked
        // further.
        if (model->rowCount(i) > 0 && view->isExpanded(i)) {
            out.insert(place(i));
            expanded_places(view, model, i, place, out);
        }
    }
}

} // namespace

CDlgContent::CDlgContent(QWidget *parent) : QWidget(parent)
{
    // make_controls creates model_, which load_images fills, and the controls that relocalise
    // gives texts to, so this order is needed.
    make_controls();
    load_images();
    relocalise();
    // resultReadyAt fires once for each result the worker adds; finished fires after all of them.
    connect(&watcher_, &QFutureWatcherBase::resultReadyAt, this, &CDlgContent::on_result);
    connect(&watcher_, &QFutureWatcherBase::finished, this, &CDlgContent::on_built);
}

CDlgContent::~CDlgContent() = default;

void CDlgContent::make_controls()
{
    const DLGTEMPLATE *tpl = GetResourceManager() ? GetResourceManager()->LoadDialogTemplate(kTemplateId) : nullptr;
    if (tpl)
        qvx::res::apply_dialog_template(this, tpl);
    static_ = qobject_cast<QLabel *>(qvx::res::control_by_id(this, kStaticId));
    filter_ = qobject_cast<QComboBox *>(qvx::res::control_by_id(this, kFilterId));
    // Without a template, or with a template lacking these controls, plain ones are made with the
    // same "ctl_<id>" object names.
    if (!static_) {
        static_ = new QLabel(this);
        static_->setObjectName(QStringLiteral("ctl_%1").arg(kStaticId));
    }
    if (!filter_) {
        filter_ = new QComboBox(this);
        filter_->setObjectName(QStringLiteral("ctl_%1").arg(kFilterId));
    }
    filter_->setEditable(false);
    filter_->setInsertPolicy(QComboBox::NoInsert);
    static_->setAutoFillBackground(true); /* the skin's Window colour */

    /* The template's tree control is an item-based one; the pane shows its
     * own model, so a view with the same number takes its place. */
    tree_ = new QTreeView(this);
    QWidget *old = qvx::res::control_by_id(this, kTreeId);
    // The replacement takes over the old control's id, class and style properties, geometry, font
    // and frame before the old one is deleted.
    if (old) {
        for (const char *name :
             {qvx::res::kControlIdProperty, qvx::res::kWindowClassProperty, qvx::res::kStyleProperty})
            tree_->setProperty(name, old->property(name));
        tree_->setGeometry(old->geometry());
        tree_->setFont(old->font());
        if (auto *old_view = qobject_cast<QAbstractItemView *>(old))
            tree_->setFrameShape(old_view->frameShape());
        delete old;
    } else {
        tree_->setProperty(qvx::res::kControlIdProperty, kTreeId);
    }
    tree_->setObjectName(QStringLiteral("ctl_%1").arg(kTreeId));
    tree_->setHeaderHidden(true);
    tree_->setRootIsDecorated(true);
    tree_->setUniformRowHeights(true);
    tree_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tree_->setSelectionMode(QAbstractItemView::SingleSelection);
    tree_->setAccessibleName(QStringLiteral("contents"));
    setTabOrder(filter_, tree_);

    model_ = new CContentsModel(this);
    tree_->setModel(model_);
    // The selection model exists only once the model is set, so this connection must follow
    // setModel.
    connect(tree_->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &current) { on_current_changed(current); });
    // Expanding and collapsing drive the model's open flags, which choose between the open and the
    // closed folder pictures.
    connect(tree_, &QTreeView::expanded, this, [this](const QModelIndex &i) { model_->set_open(i, true); });
    connect(tree_, &QTreeView::collapsed, this, [this](const QModelIndex &i) { model_->set_open(i, false); });
    connect(filter_, &QComboBox::currentIndexChanged, this, &CDlgContent::on_filter_changed);
    lay_out();
}

void CDlgContent::load_images()
{
    QIcon images[3];
    CBitmapResource bitmap;
    QImage strip;
    if (CKRTResourceManager *m = GetResourceManager(); m && m->LoadBitmap(bitmap, kBitmapId))
        strip.loadFromData(reinterpret_cast<const uchar *>(bitmap.data.data()), static_cast<int>(bitmap.data.size()));
    // The strip must hold three 16x16 tiles side by side, read left to right in Image order:
    // closed folder, open folder, page; a smaller or missing bitmap falls back to the style's
    // standard icons.
    if (strip.width() >= 48 && strip.height() >= 16) {
        for (int i = 0; i < 3; ++i) {
            QPixmap pixmap = QPixmap::fromImage(strip.copy(i * 16, 0, 16, 16));
            pixmap.setMask(QBitmap::fromImage(strip.copy(i * 16, 0, 16, 16).createMaskFromColor(kMaskColour)));
            images[i] = QIcon(pixmap);
        }
    } else {
        images[0] = style()->standardIcon(QStyle::SP_DirClosedIcon);
        images[1] = style()->standardIcon(QStyle::SP_DirOpenIcon);
        images[2] = style()->standardIcon(QStyle::SP_FileIcon);
    }
    model_->set_images(images[0], images[1], images[2]);
}

void CDlgContent::relocalise()
{
    if (const DLGTEMPLATE *tpl = GetResourceManager() ? GetResourceManager()->LoadDialogTemplate(kTemplateId) : nullptr)
        qvx::res::apply_template_texts(this, tpl);
    if (static_->text().isEmpty())
        static_->setText(QString::fromUtf8("筛选依据(&I):"));
    const QString all = resource_string(kAllCollectionsString, "(全部集合)");
    // Adding the first item to an empty combo box changes its current index; filling_ keeps
    // on_filter_changed from starting a build for it. Item 0 is always "all collections".
    filling_ = true;
    if (filter_->count() == 0)
        filter_->addItem(all);
    else
        filter_->setItemText(0, all);
    filling_ = false;
    lay_out();
}

void CDlgContent::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    lay_out();
}

void CDlgContent::lay_out()
{
    // A resize can arrive before make_controls has created the controls.
    if (!static_ || !filter_ || !tree_)
        return;
    const int cx = width(), cy = height();
    const int h = static_->sizeHint().height();
    const int hc = filter_->sizeHint().height();
    // With a label 20 high and a combo box 24 high, the box sits at y 27 and the tree starts at 20
    // + 7 + 24 + 4 = 55, taking the rest of the height.
    static_->setGeometry(4, 4, std::max(0, cx - 4), h);
    filter_->setGeometry(2, h + 7, std::max(0, cx - 3), hc);
    const int top = h + 7 + hc + 4;
    tree_->setGeometry(3, top, std::max(0, cx - 5), std::max(0, cy - top));
    tree_->viewport()->update();
}

void CDlgContent::set_packages(std::vector<ContentsPackage> packages)
{
    packages_ = std::move(packages);
    start_build();
}

// A build counts as still going while one is queued behind the running one.
bool CDlgContent::building() const { return watcher_.isRunning() || rebuild_again_; }

void CDlgContent::start_build()
{
    if (watcher_.isRunning()) {
        // The queued build reads packages_ and filter_text_ when it starts, so several requests
        // during one build collapse into one build with the newest values.
        rebuild_again_ = true; /* the newest packages and filter, once this one ends */
        return;
    }
    rebuild_again_ = false;
    awaiting_tree_ = true;
    auto promise = std::make_shared<QPromise<Result>>();
    // The watcher is given the future before the worker can add a result, so no result is missed.
    watcher_.setFuture(promise->future());
    promise->start();
    // Packages and filter are captured by value, so the worker never reads members the pane may
    // change meanwhile.
    const bool started = qvx::workers::WorkerPool::application().start([promise, packages = packages_,
                                                                        filter = filter_text_] {
        qvx::contents::ContentsBuilder builder(packages);
        // The tree is added as a result of its own before the collection names are gathered, so it
        // can be shown first.
        promise->addResult(Result{std::make_shared<const ContentsTree>(builder.tree(filter)), nullptr});
        promise->addResult(Result{nullptr, std::make_shared<const std::vector<std::string>>(builder.collections())});
        promise->finish();
    });
    if (!started)
        promise->finish(); /* the program is ending: no tree */
}

void CDlgContent::on_result(int index)
{
    // Results of a build that has been superseded are dropped.
    if (rebuild_again_)
        return; /* outdated: another build follows */
    const Result result = watcher_.resultAt(index);
    if (result.collections)
        fill_filter(*result.collections);
    if (!result.tree)
        return;
    show_tree(result.tree);
    awaiting_tree_ = false;
    // A locate asked for while the tree was still being built runs now, against the new tree.
    if (pending_locate_) {
        const QString url = *pending_locate_;
        pending_locate_.reset();
        locate(url);
    }
    emit tree_built();
}

void CDlgContent::on_built()
{
    // finished comes after every result, so the queued build starts only once the old one has
    // delivered all it will.
    if (rebuild_again_)
        start_build();
}

// The place of a node is the chain from the top down, each step "U:" plus the URL for a page or
// "F:" plus the text for a folder, joined with 0x1F: a page "qvfs:p:/a.htm" in folder "Guide"
// gives "F:Guide", 0x1F, "U:qvfs:p:/a.htm". An invalid index gives an empty place.
QString CDlgContent::place_of(const QModelIndex &index) const
{
    QStringList parts;
    for (QModelIndex i = index; i.isValid(); i = i.parent()) {
        const QString url = i.data(CContentsModel::kUrlRole).toString();
        parts.prepend(url.isEmpty() ? QStringLiteral("F:") + i.data().toString() : QStringLiteral("U:") + url);
    }
    return parts.join(QChar(0x1f));
}

void CDlgContent::show_tree(std::shared_ptr<const ContentsTree> tree)
{
    // An equal tree leaves the model untouched, so no reset disturbs expansion, selection or
    // scrolling.
    if (*tree == *model_->tree())
        return;

    // Expansion and selection are saved as places before set_tree, because the reset invalidates
    // every index.
    QSet<QString> expanded;
    expanded_places(
        tree_, model_, QModelIndex(), [this](const QModelIndex &i) { return place_of(i); }, expanded);
    const QString selected = place_of(tree_->currentIndex());

    // restoring_ keeps the restored selection from opening its topic again through
    // on_current_changed.
    restoring_ = true;
    model_->set_tree(std::move(tree));
    if (!expanded.isEmpty() || !selected.isEmpty()) {
        /* Walk the new tree once, depth first, and bring back what was there. */
        std::function<void(const QModelIndex &)> visit = [&](const QModelIndex &parent) {
            const int rows = model_->rowCount(parent);
            for (int r = 0; r < rows; ++r) {
                const QModelIndex i = model_->index(r, 0, parent);
                const QString place = place_of(i);
                if (!selected.isEmpty() && place == selected)
                    tree_->setCurrentIndex(i);
                if (model_->rowCount(i) > 0 && expanded.contains(place)) {
                    tree_->expand(i);
                    visit(i);
                } else if (!selected.isEmpty() && selected.startsWith(place + QChar(0x1f))) {
                    visit(i);
                }
            }
        };
        visit(QModelIndex());
        if (tree_->currentIndex().isValid())
            tree_->scrollTo(tree_->currentIndex());
    }
    restoring_ = false;
}

void CDlgContent::fill_filter(const std::vector<std::string> &collections)
{
    QStringList names;
    for (const std::string &name : collections)
        names.append(QString::fromStdString(name));
    const QString current = QString::fromStdString(filter_text_);
    // Example: with "Beta" chosen but offered by no package any more, it stays at the end of the
    // list so the combo box still shows it.
    if (!current.isEmpty() && !names.contains(current))
        names.append(current); /* the chosen collection stays while it is chosen */
    QStringList now;
    for (int i = 1; i < filter_->count(); ++i)
        now.append(filter_->itemText(i));
    // Items after the "all collections" entry are compared, and an unchanged list leaves the combo
    // box alone.
    if (now == names)
        return;
    filling_ = true;
    while (filter_->count() > 1)
        filter_->removeItem(1);
    filter_->addItems(names);
    // The +1 skips item 0; no choice selects item 0 itself.
    filter_->setCurrentIndex(current.isEmpty() ? 0 : static_cast<int>(names.indexOf(current)) + 1);
    filling_ = false;
}

void CDlgContent::on_filter_changed(int index)
{
    if (filling_)
        return;
    // Item 0 and index -1 (an emptied combo box) both mean no filter.
    filter_text_ = index <= 0 ? std::string() : filter_->itemText(index).toStdString();
    start_build();
}

void CDlgContent::on_current_changed(const QModelIndex &current)
{
    if (restoring_)
        return;
    const QString url = current.data(CContentsModel::kUrlRole).toString();
    // Folders without a URL open nothing; pages open their topic.
    if (!url.isEmpty())
        emit open_topic(url, false);
}

void CDlgContent::locate(const QString &url)
{
    if (awaiting_tree_) {
        // Only the newest request is kept; on_result runs it once the tree arrives.
        pending_locate_ = url;
        return;
    }
    const std::string wanted = qvx::contents::locate_form(url.toStdString());
    const auto &nodes = model_->tree()->nodes;
    // Nodes are searched in the order they were made, and the first whose URL equals the locate
    // form of `url` is selected, focused and scrolled to the top; with no match nothing changes.
    for (std::size_t id = 0; id < nodes.size(); ++id) {
        if (nodes[id].url != wanted)
            continue;
        const QModelIndex index = model_->index_of(static_cast<std::int32_t>(id));
        tree_->setCurrentIndex(index);
        tree_->setFocus(Qt::OtherFocusReason);
        tree_->scrollTo(index, QAbstractItemView::PositionAtTop);
        return;
    }
}
