/*
 * CDlgContent: the window of the contents pane (pane 1000), made from
 * dialog template 149: the static text 1043, the collection filter 1002
 * (entry 0 is string 131, then every collection name of the packages'
 * labels) and the tree 1045 of all catalogued packages (contents_tree.h).
 *
 * The tree is built on a worker thread whenever the packages are given
 * (set_packages: the catalogue became ready or changed) or the filter
 * changes; the user-interface thread only swaps the finished tree in. Nodes
 * that are expanded, and the selected node, stay so across a rebuild when
 * they are still there (a node is known by its place: the texts and URLs
 * on the way down to it).
 *
 * Selecting a node that has a URL asks for the topic (open_topic, in the
 * current window); a folder without URL opens nothing. A node
 * selected again by a rebuild opens nothing either. locate() selects the
 * first node made whose URL is the given one (with "%20" read as a space),
 * opens it, gives the tree the focus and scrolls it to the top.
 *
 * Pictures: bitmap 133 of the resources, three 16x16 images (closed
 * folder, open folder, page) on RGB(255,0,255), which is transparent; the
 * style's folder and file icons when the resources have none.
 *
 * Layout on resize (client width cx): the static text at (4, 4), width
 * cx - 4; the combo box at (2, h + 7), width cx - 3; the tree at
 * (3, h + 7 + hc + 4), width cx - 5, down to the bottom (h, hc: their
 * heights). The static text is drawn on RGB(240,245,251).
 */
#ifndef QVX_CONTENTS_DLG_CONTENT_H
#define QVX_CONTENTS_DLG_CONTENT_H

#include "contents_tree.h"

#include <QFutureWatcher>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class CContentsModel;
class QComboBox;
class QLabel;
class QTreeView;

class CDlgContent : public QWidget {
    Q_OBJECT
public:
    static constexpr unsigned kTemplateId = 149;
    static constexpr int kStaticId = 1043;
    static constexpr int kFilterId = 1002;
    static constexpr int kTreeId = 1045;
    static constexpr unsigned kBitmapId = 133;
    static constexpr unsigned kAllCollectionsString = 131;

    explicit CDlgContent(QWidget *parent = nullptr);
    ~CDlgContent() override;

    /* The catalogued packages to show (status not 0, in catalogue order);
     * builds the tree again on a worker thread. */
    void set_packages(std::vector<qvx::contents::ContentsPackage> packages);

    /* Command 32869: the node of `url`; nothing when no node has it. Before
     * the first tree and while one is built, it is located once the tree
     * is there. */
    void locate(const QString &url);

    /* The static text and entry 0 of the filter in the current language. */
    void relocalise();

    QTreeView *tree_view() const { return tree_; }
    QComboBox *filter_box() const { return filter_; }
    CContentsModel *model() const { return model_; }
    /* A build runs on the worker thread (its tree, then its collection
     * names). */
    bool building() const;

signals:
    /* Open the topic at `url` (new_window: in a new topic window). */
    void open_topic(const QString &url, bool new_window);
    /* A new tree is shown (tests); the filter's names follow. */
    void tree_built();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    /* What a build hands over: first the tree, then the collection names. */
    struct Result {
        std::shared_ptr<const qvx::contents::ContentsTree> tree;
        std::shared_ptr<const std::vector<std::string>> collections;
    };
    void make_controls();
    void load_images();
    void start_build();
    void on_result(int index);
    void on_built();
    void show_tree(std::shared_ptr<const qvx::contents::ContentsTree> tree);
    void fill_filter(const std::vector<std::string> &collections);
    void on_filter_changed(int index);
    void on_current_changed(const QModelIndex &current);
    QString place_of(const QModelIndex &index) const;
    void lay_out();

    QLabel *static_ = nullptr;
    QComboBox *filter_ = nullptr;
    QTreeView *tree_ = nullptr;
    CContentsModel *model_ = nullptr;
    std::vector<qvx::contents::ContentsPackage> packages_;
    std::string filter_text_;
    QFutureWatcher<Result> watcher_;
    bool awaiting_tree_ = true;  /* no tree yet, or the running build's is still to come */
    bool rebuild_again_ = false; /* asked for while one ran */
    bool restoring_ = false;     /* a rebuild selects: nothing opens */
    bool filling_ = false;       /* the filter's entries change: no rebuild */
    std::optional<QString> pending_locate_;
};

#endif
