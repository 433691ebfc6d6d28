/*
 * The links of a page through Qt PDF's link model (see link_model.h).
 */
#include "link_model.h"

#include <QPdfDocument>

#include <memory>
#include <new>

namespace {

/* The library's object is larger than the class declared here (6.4 keeps
 * its role names in a member of its own): it is built on the heap in
 * storage with room to spare, and destroyed and freed by hand. */
constexpr std::size_t kSpareBytes = 256;

struct BuiltModelDeleter {
    void operator()(QPdfLinkModel *model) const
    {
        model->~QPdfLinkModel();
        ::operator delete(static_cast<void *>(model), std::align_val_t(alignof(QPdfLinkModel)));
    }
};

std::unique_ptr<QPdfLinkModel, BuiltModelDeleter> build_link_model()
{
    void *storage = ::operator new(sizeof(QPdfLinkModel) + kSpareBytes, std::align_val_t(alignof(QPdfLinkModel)));
    try {
        return std::unique_ptr<QPdfLinkModel, BuiltModelDeleter>(new (storage) QPdfLinkModel);
    } catch (...) {
        ::operator delete(storage, std::align_val_t(alignof(QPdfLinkModel)));
        throw;
    }
}

} // namespace

std::vector<CPgxLink> pgx_page_links(QPdfDocument &document, int index)
{
    std::vector<CPgxLink> links;
    const auto built = build_link_model();
    QPdfLinkModel &model = *built;
    model.setDocument(&document);
    model.setPage(index);
    int rectangle = -1, page = -1, location = -1, url = -1;
    const QHash<int, QByteArray> roles = model.roleNames();
    for (auto it = roles.begin(); it != roles.end(); ++it) {
        if (it.value() == "rectangle")
            rectangle = it.key();
        else if (it.value() == "page")
            page = it.key();
        else if (it.value() == "location")
            location = it.key();
        else if (it.value() == "url")
            url = it.key();
    }
    if (rectangle < 0 || page < 0)
        return links;
    for (int row = 0; row < model.rowCount({}); ++row) {
        QModelIndex i = model.index(row);
        CPgxLink link;
        link.area = model.data(i, rectangle).toRectF();
        link.page = model.data(i, page).toInt();
        if (location >= 0)
            link.location = model.data(i, location).toPointF();
        if (url >= 0)
            link.url = model.data(i, url).toUrl();
        if (link.area.isValid() && (link.page >= 0 || link.url.isValid()))
            links.push_back(link);
    }
    return links;
}
