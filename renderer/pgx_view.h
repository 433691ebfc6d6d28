/*
 * CPgxView: one open page document and the reader's place in it.
 *
 * A view owns the document (read whole into memory when it opens, so the file
 * may go away afterwards), the page sizes (read once, so drawing never asks
 * the PDF engine), and the state the key codes change: current page, zoom,
 * rotation, fit mode, page history, the help overlay. It lives on the GUI
 * thread and makes no widget; CPgxWindow shows it and follows its signals.
 */
#ifndef QVX_RENDERER_PGX_VIEW_H
#define QVX_RENDERER_PGX_VIEW_H

#include <QByteArray>
#include <QBuffer>
#include <QObject>
#include <QPdfDocument>
#include <QPointer>
#include <QSizeF>
#include <QString>

#include <memory>
#include <vector>

class CPgxRenderQueue;
class CPgxWindow;

class CPgxView : public QObject {
    Q_OBJECT
public:
    enum class Fit { kNone, kWidth, kHeight };

    /* Smallest and largest zoom; '+' and '-' step through zoom_steps(). */
    static constexpr double kMinZoom = 0.25;
    static constexpr double kMaxZoom = 4.0;
    static const std::vector<double> &zoom_steps();

    /* Opens `file_name`; null with `error` set when it cannot be shown. */
    static std::unique_ptr<CPgxView> open(const QString &file_name, QString &error);
    ~CPgxView() override;

    QPdfDocument &document() { return document_; }
    CPgxRenderQueue &render_queue() { return *queue_; }
    int page_count() const { return static_cast<int>(page_sizes_.size()); }
    /* Size in points of page `index` (from 0) as drawn, the rotation applied. */
    QSizeF page_size(int index) const;

    int page() const { return page_; }
    double zoom() const { return zoom_; }
    int quarter_turns() const { return quarter_turns_; } /* 0..3, clockwise */
    Fit fit() const { return fit_; }
    bool help_shown() const { return help_; }
    const std::vector<int> &history() const { return history_; }
    int history_index() const { return history_index_; }

    /* One key code (see pgxdll.h); `by_self` when it was typed in the
     * renderer's own widget. True when the key is one of the renderer's. */
    bool handle_key(int key, bool by_self);
    /* Shows `page` (clamped). `by_self` when the renderer moved by itself. */
    void go_to_page(int page, bool by_self);
    /* The page the reader scrolled to; no scrolling back to its top. */
    void scrolled_to_page(int page);
    void mark();
    void set_zoom(double zoom); /* clamped; ends the fit mode */
    void zoom_step(int direction);
    void set_help_shown(bool shown);

    /* The window showing the view (at most one), and its viewport size in
     * logical pixels, which the fit modes use. */
    void attach(CPgxWindow *window);
    CPgxWindow *window() const { return window_; }
    void viewport_resized(QSizeF viewport);

    /* Logical pixels per point at zoom 1 (a 96 dpi screen). */
    static constexpr double kPixelsPerPoint = 96.0 / 72.0;

signals:
    /* The current page changed; `by_self` as given to go_to_page, `scroll`
     * when the window must bring the page's top into view. */
    void page_changed(int page, bool by_self, bool scroll);
    /* Zoom or rotation changed: the page layout changes. */
    void layout_changed();
    void help_changed(bool shown);

private:
    CPgxView();
    void apply_fit();

    QByteArray bytes_;
    QBuffer buffer_;
    QPdfDocument document_;
    std::vector<QSizeF> page_sizes_;         /* points, unrotated */
    std::unique_ptr<CPgxRenderQueue> queue_; /* after the document: stops first */
    QPointer<CPgxWindow> window_;
    QSizeF viewport_;

    int page_ = 1;
    double zoom_ = 1.0;
    int quarter_turns_ = 0;
    Fit fit_ = Fit::kNone;
    bool help_ = false;
    std::vector<int> history_{1};
    int history_index_ = 0;
    int count_ = 0; /* digits typed before 'g' or 'G' */
};

#endif
