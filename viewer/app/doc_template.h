/*
 * Document templates: how a kind of MDI child is made. The application
 * registers two, in this order: "Search" (string 130: the search window)
 * and "QVX" (string 129: a topic window). A template's document name is
 * the second "\n"-separated field of its template string.
 */
#ifndef QVX_SHELL_DOC_TEMPLATE_H
#define QVX_SHELL_DOC_TEMPLATE_H

#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QMdiSubWindow;

class CDocTemplate {
public:
    using Factory = std::function<QMdiSubWindow *()>;

    CDocTemplate(QString template_string, Factory open)
        : string_(std::move(template_string)), open_(std::move(open)) { }

    /* The document name: the second field of the template string. */
    QString document_name() const;
    /* Makes a new document with its frame and view, visible and active. */
    QMdiSubWindow *open_document() const { return open_ ? open_() : nullptr; }

private:
    QString string_;
    Factory open_;
};

/* The templates of the application, in registration order. */
class CDocTemplateList {
public:
    void add(std::unique_ptr<CDocTemplate> tpl) { templates_.push_back(std::move(tpl)); }
    /* The first template whose document name equals `name` exactly, or null. */
    CDocTemplate *FindDocTemplate(const QString &name) const;
    const std::vector<std::unique_ptr<CDocTemplate>> &templates() const { return templates_; }

private:
    std::vector<std::unique_ptr<CDocTemplate>> templates_;
};

#endif
