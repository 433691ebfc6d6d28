/*
 * CQVXDoc: the document of a topic window: the URL of the page it shows
 * (as the address box holds it, "%20" shown as spaces) and its title
 * (shown in the window's tab and the main window's caption).
 */
#ifndef QVX_SHELL_QVX_DOC_H
#define QVX_SHELL_QVX_DOC_H

#include <QObject>
#include <QString>

class CQVXDoc : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    QString url() const { return url_; }
    void set_url(const QString &url) { url_ = url; }

    QString title() const { return title_; }
    void set_title(const QString &title)
    {
        if (title == title_)
            return;
        title_ = title;
        emit title_changed(title_);
    }

signals:
    void title_changed(const QString &title);

private:
    QString url_;
    QString title_;
};

#endif
