/*
 * The link list of one page, from the PDF engine.
 *
 * Qt PDF 6.4 exports QPdfLinkModel from its library but ships no public
 * header for it. This declares only what is used, all exported functions of
 * the library: the constructor, the destructor, the two setters and the
 * model's overrides (whose vtable is the library's). The roles are looked up
 * by name (roleNames()), so a library without one simply yields no links.
 * The object must not be made with this declaration's size: see
 * pgx_page_links.
 *
 * All of this holds for the Qt PDF versions it was tested with (6.4.x): the
 * build stops on any other, where the declaration must be checked against
 * the library again (from 6.5 on, Qt PDF has a public header for the class).
 */
#ifndef QVX_RENDERER_LINK_MODEL_H
#define QVX_RENDERER_LINK_MODEL_H

#include <QAbstractListModel>
#include <QPointF>
#include <QRectF>
#include <QUrl>
#include <QtGlobal>

#if QT_VERSION < QT_VERSION_CHECK(6, 4, 0) || QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
#error "renderer/link_model.h declares Qt PDF's QPdfLinkModel as Qt 6.4 has it: check it against this Qt first"
#endif

#include <vector>

QT_BEGIN_NAMESPACE
class QPdfDocument;
class Q_DECL_IMPORT QPdfLinkModel : public QAbstractListModel {
public:
    explicit QPdfLinkModel(QObject *parent = nullptr);
    ~QPdfLinkModel() override;
    void setDocument(QPdfDocument *document);
    void setPage(int page);
    QHash<int, QByteArray> roleNames() const override;
    int rowCount(const QModelIndex &parent) const override;
    QVariant data(const QModelIndex &index, int role) const override;
};
QT_END_NAMESPACE

/* One link of a page: its area in points (page not turned, origin at the
 * top left), and where it leads: a page of the document (from 0, with a
 * location in points) or a URL. */
struct CPgxLink {
    QRectF area;
    int page = -1;
    QPointF location;
    QUrl url;
};

/* The links of page `index` (from 0). Asks the PDF engine: call it on the
 * render worker. */
std::vector<CPgxLink> pgx_page_links(QPdfDocument &document, int index);

#endif
