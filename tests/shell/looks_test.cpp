// The viewer's looks and words with the real frame, headless.
//
// Skins: in the light and the dark skin every text is readable, a contrast
// of at least 4.5:1 between text and what it is drawn on: measured on the
// skin's palette (the roles the panes paint with) and on the pixels the
// panes really draw (the most common colour of a control's place is its
// background, the pixel farthest from it its ink).
//
// Languages: in each language every menu, tool tip, control and dialog of
// the frame speaks only that language: no Han characters in the English
// interface, no Latin words in the Chinese ones but names (Qt, PDF, Ctrl,
// ...).
#include "protocol_bridge.h"
#include "child_frame.h"
#include "dlg_search.h"
#include "frame_ids.h"
#include "main_frame.h"
#include "pane_favor.h"
#include "qvx_app.h"
#include "qvx_view.h"
#include "qvx_view_search.h"
#include "scratch_env.h"
#include "skin.h"
#include "viewer_start.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDialog>
#include <QDockWidget>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTabBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QtTest>

#include <cmath>
#include <map>

using namespace qvx::shell;

namespace {

constexpr double kMinContrast = 4.5;

/* Relative luminance and contrast ratio of two colours (WCAG 2). */
double luminance(const QColor &c)
{
    auto channel = [](int v) {
        const double s = v / 255.0;
        return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
}

double contrast(const QColor &a, const QColor &b)
{
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

/* The contrast of what is drawn in `image`: its most common colour is the
 * background, the pixel of the highest contrast to it the ink. */
struct Ink {
    double ratio = 0;
    QColor ink, background;
};

Ink ink_of(const QImage &picture)
{
    const QImage image = picture.convertToFormat(QImage::Format_RGB32);
    std::map<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            ++counts[line[x] | 0xff000000u];
    }
    Ink out;
    if (counts.empty())
        return out;
    QRgb background = counts.begin()->first;
    for (const auto &[colour, n] : counts)
        if (n > counts[background])
            background = colour;
    out.background = QColor(background);
    out.ink = out.background;
    out.ratio = 1;
    for (const auto &[colour, n] : counts) {
        const double r = contrast(QColor(colour), out.background);
        if (r > out.ratio) {
            out.ratio = r;
            out.ink = QColor(colour);
        }
    }
    return out;
}

/* Where a widget sits, for the failure messages. */
QString describe(const QWidget *w)
{
    QStringList path;
    for (const QWidget *p = w; p; p = p->parentWidget()) {
        path.prepend(QString::fromLatin1(p->metaObject()->className()) +
                     (p->objectName().isEmpty() ? QString() : u'#' + p->objectName()));
        if (p->isWindow())
            break;
    }
    return path.join(u'/');
}

/* Whether `w` shows text of its own (a control the measure applies to),
 * and the part of it where the text is. */
bool shows_text(QWidget *w, QRect *place)
{
    *place = w->rect();
    if (auto *label = qobject_cast<QLabel *>(w))
        return !label->text().trimmed().isEmpty() && label->pixmap().isNull();
    if (qobject_cast<QToolButton *>(w))
        return false; /* pictures */
    if (auto *button = qobject_cast<QAbstractButton *>(w))
        return !button->text().trimmed().isEmpty();
    if (auto *combo = qobject_cast<QComboBox *>(w))
        return !combo->currentText().trimmed().isEmpty();
    if (auto *edit = qobject_cast<QLineEdit *>(w))
        return !edit->text().isEmpty() && !qobject_cast<QComboBox *>(w->parentWidget());
    if (auto *view = qobject_cast<QAbstractItemView *>(w)) {
        if (!view->model() || view->model()->rowCount() == 0)
            return false;
        *place = QRect(view->viewport()->mapTo(w, QPoint()), view->viewport()->size());
        return true;
    }
    /* the results' area of the search window, with its words on it */
    return w->objectName() == QLatin1String("search_canvas");
}

/* The controls under `root` whose text is below the minimum contrast, as
 * drawn: one picture of `root`, each control's place cut out of it. */
QStringList unreadable(QWidget *root, const char *skin, int *measured)
{
    const QImage picture = root->grab().toImage();
    const qreal ratio = picture.devicePixelRatio();
    QStringList bad;
    for (QWidget *w : root->findChildren<QWidget *>()) {
        QRect place;
        if (!w->isVisible() || !w->isEnabled() || !shows_text(w, &place))
            continue;
        /* a control partly scrolled out of sight may show no text */
        if (w->visibleRegion().boundingRect().height() < w->height())
            continue;
        /* inside the control's frame (a focus frame is not its text) */
        place.adjust(2, 2, -2, -2);
        const QRect in_root(w->mapTo(root, place.topLeft()), place.size());
        const QRect cut = QRect(in_root.topLeft() * ratio, in_root.size() * ratio).intersected(picture.rect());
        if (cut.width() < 4 || cut.height() < 4)
            continue;
        const Ink ink = ink_of(picture.copy(cut));
        ++*measured;
        if (ink.ratio < kMinContrast)
            bad.append(QStringLiteral("%1 skin: %2: %3:1 (%4 on %5)")
                           .arg(QLatin1String(skin), describe(w))
                           .arg(ink.ratio, 0, 'f', 2)
                           .arg(ink.ink.name(), ink.background.name()));
    }
    return bad;
}

/* ---- languages ---- */

/* Han characters and the punctuation of Chinese text. */
const QRegularExpression kHan(QStringLiteral("[\\x{3000}-\\x{303f}\\x{3400}-\\x{9fff}\\x{ff00}-\\x{ffef}]"));
/* A Latin word of two letters or more. */
const QRegularExpression kLatinWord(QStringLiteral("[A-Za-z][A-Za-z]+"));
/* Names and key names that are the same in every language. */
const QStringList kNames = {
    QStringLiteral("Orkan"),   QStringLiteral("VX"),        QStringLiteral("Qt"),     QStringLiteral("PDF"),
    QStringLiteral("URL"),     QStringLiteral("Ctrl"),      QStringLiteral("Alt"),    QStringLiteral("Shift"),
    QStringLiteral("Tab"),     QStringLiteral("Enter"),     QStringLiteral("Esc"),    QStringLiteral("Left"),
    QStringLiteral("Right"),   QStringLiteral("Backspace"), QStringLiteral("Web"),    QStringLiteral("IDE"),
    QStringLiteral("qvfs"),    QStringLiteral("qpk"),       QStringLiteral("Xapian"), QStringLiteral("HTML"),
    QStringLiteral("pgxview"), QStringLiteral("Del"),       QStringLiteral("Ins"),    QStringLiteral("Home"),
    QStringLiteral("End"),     QStringLiteral("PgUp"),      QStringLiteral("PgDown"), QStringLiteral("Space"),
};

/* The language menu names each language in itself. */
const QStringList kLanguageNames = {QStringLiteral("简体中文"), QStringLiteral("繁體中文"), QStringLiteral("English")};
/* Addresses ("qvfs:vx.qpk:/...", "about:blank") are names too. */
const QRegularExpression kAddress(QStringLiteral("\\b[a-z]+:[^\\s\"“”「」]*"));

/* What of `text` is of the other language's script (empty: nothing). */
QString foreign_part(const QString &given, bool english)
{
    if (kLanguageNames.contains(given))
        return QString();
    QString text = given;
    text.remove(kAddress);
    if (english) {
        const QRegularExpressionMatch m = kHan.match(text);
        return m.hasMatch() ? m.captured() : QString();
    }
    QString plain = text;
    plain.remove(u'&');
    for (auto it = kLatinWord.globalMatch(plain); it.hasNext();) {
        const QString word = it.next().captured();
        if (!kNames.contains(word))
            return word;
    }
    return QString();
}

/* Collects the texts a user reads, each with where it was found. */
class Texts {
public:
    void add(const QString &where, const QString &text)
    {
        if (!text.trimmed().isEmpty())
            all_.append({where, text});
    }
    void add_actions(const QString &where, const QList<QAction *> &actions, int depth = 0)
    {
        if (depth > 6)
            return;
        for (QAction *a : actions) {
            if (a->isSeparator() || !a->isVisible())
                continue;
            const QString here = where + QStringLiteral(" > ") + a->text();
            add(here, a->text());
            add(here + QStringLiteral(" (tool tip)"), a->toolTip());
            add(here + QStringLiteral(" (status tip)"), a->statusTip());
            if (a->menu()) {
                add(here + QStringLiteral(" (title)"), a->menu()->title());
                add_actions(here, a->menu()->actions(), depth + 1);
            }
        }
    }
    /* The controls under `root` (itself included); `skip` leaves out the
     * widgets that show documents (page titles, topic lists). */
    void add_widgets(QWidget *root, const std::function<bool(QWidget *)> &skip = {})
    {
        QList<QWidget *> widgets = root->findChildren<QWidget *>();
        widgets.prepend(root);
        for (QWidget *w : std::as_const(widgets)) {
            if (!w->isVisible() || (skip && skip(w)))
                continue;
            const QString where = describe(w);
            add(where + QStringLiteral(" (tool tip)"), w->toolTip());
            /* (Qt's own parts, "qt_...", are named once, when made) */
            if (!w->objectName().startsWith(QLatin1String("qt_")))
                add(where + QStringLiteral(" (accessible name)"), w->accessibleName());
            if (w->isWindow() && w != root->window())
                add(where + QStringLiteral(" (title)"), w->windowTitle());
            if (auto *label = qobject_cast<QLabel *>(w))
                add(where, label->text());
            else if (auto *button = qobject_cast<QAbstractButton *>(w))
                add(where, button->text());
            else if (auto *group = qobject_cast<QGroupBox *>(w))
                add(where, group->title());
            else if (auto *edit = qobject_cast<QLineEdit *>(w))
                add(where + QStringLiteral(" (placeholder)"), edit->placeholderText());
            else if (auto *tabs = qobject_cast<QTabBar *>(w))
                for (int i = 0; i < tabs->count(); ++i) {
                    add(where + QStringLiteral(" tab"), tabs->tabText(i));
                    add(where + QStringLiteral(" tab (tool tip)"), tabs->tabToolTip(i));
                }
            else if (auto *header = qobject_cast<QHeaderView *>(w); header && header->model())
                for (int i = 0; i < header->count(); ++i)
                    add(where + QStringLiteral(" header"),
                        header->model()->headerData(i, header->orientation()).toString());
            if (auto *dock = qobject_cast<QDockWidget *>(w))
                add(where + QStringLiteral(" (title)"), dock->windowTitle());
            add_actions(where, w->actions());
        }
    }
    /* "where: text [foreign part]" of every text with a part of the other
     * script. */
    QStringList foreign(bool english) const
    {
        QStringList bad;
        for (const auto &[where, text] : all_) {
            const QString part = foreign_part(text, english);
            if (!part.isEmpty())
                bad.append(QStringLiteral("%1: \"%2\" [%3]").arg(where, text, part));
        }
        bad.removeDuplicates();
        return bad;
    }
    qsizetype size() const { return all_.size(); }

private:
    QList<std::pair<QString, QString>> all_;
};

/* Runs `command`, which opens a dialog (modal or not), hands the dialog to
 * `look` and closes it. False when no dialog came. */
bool with_dialog(CMainFrame *frame, int command, const std::function<void(QWidget *)> &look)
{
    bool seen = false;
    auto check = [&] {
        QWidget *dialog = QApplication::activeModalWidget();
        if (!dialog)
            for (QDialog *d : frame->findChildren<QDialog *>())
                if (d->isVisible())
                    dialog = d;
        if (!dialog || seen)
            return;
        seen = true;
        look(dialog);
        if (auto *d = qobject_cast<QDialog *>(dialog))
            d->reject();
        else
            dialog->close();
    };
    /* a modal dialog runs its own loop: look from inside it */
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, check);
    poll.start(20);
    frame->run_command(command);
    return QTest::qWaitFor([&] { return seen; }, 5000);
}

constexpr int kDialogCommands[] = {kCmdAbout,     kCmdOptions,     kCmdWindowsDialog,
                                   kCmdCustomize, kCmdTipOfTheDay, kCmdImportDocumentation};

} // namespace

class LooksTest : public QObject {
    Q_OBJECT

private slots:
    static void initMain() { register_url_schemes(); }
    void init();
    void cleanup();

    void skinPalettesReadable();
    void everyTextReadableInBothSkins();
    void oneLanguageAtATime_data();
    void oneLanguageAtATime();

private:
    CMainFrame *start();

    std::unique_ptr<ScratchEnv> env_;
    std::unique_ptr<CQVXApp> app_;
};

void LooksTest::init()
{
    env_ = std::make_unique<ScratchEnv>();
    const QString packages = QString::fromStdString(env_->root()) + QStringLiteral("/packages");
    QDir().mkpath(packages);
    app_ = qvx::test::start_viewer({QStringLiteral("Orkan-VX")},
                                   qvx::test::quiet_start(packages, qvx::test::idle_engine()));
    QVERIFY(app_);
}

void LooksTest::cleanup()
{
    if (app_ && app_->main_frame())
        app_->main_frame()->set_skin(Skin::Light);
    app_.reset();
    env_.reset();
}

CMainFrame *LooksTest::start()
{
    CMainFrame *frame = app_->main_frame();
    frame->resize(1100, 760);
    frame->show();
    frame->activateWindow();
    if (!QTest::qWaitForWindowActive(frame))
        return nullptr;
    if (!QTest::qWaitFor(
            [frame] { return frame->catalogue_ready() && !frame->rebuild_running() && frame->isEnabled(); }))
        return nullptr;
    return frame;
}

/* The roles the panes draw text with, on what they draw it on. */
void LooksTest::skinPalettesReadable()
{
    const struct {
        QPalette::ColorRole text, background;
    } pairs[] = {
        {QPalette::WindowText, QPalette::Window},
        {QPalette::Text, QPalette::Base},
        {QPalette::Text, QPalette::AlternateBase},
        {QPalette::ButtonText, QPalette::Button},
        {QPalette::Link, QPalette::Base},
        {QPalette::Link, QPalette::AlternateBase},
        {QPalette::Link, QPalette::Window},
        {QPalette::LinkVisited, QPalette::Base},
        {QPalette::PlaceholderText, QPalette::Base},
        {QPalette::HighlightedText, QPalette::Highlight},
        {QPalette::ToolTipText, QPalette::ToolTipBase},
    };
    const QMetaEnum roles = QMetaEnum::fromType<QPalette::ColorRole>();
    for (Skin skin : {Skin::Light, Skin::Dark}) {
        const QPalette palette = skin_palette(skin);
        for (const auto &pair : pairs) {
            const double ratio = contrast(palette.color(pair.text), palette.color(pair.background));
            QVERIFY2(ratio >= kMinContrast,
                     qPrintable(QStringLiteral("%1 skin: %2 on %3: %4:1")
                                    .arg(skin == Skin::Dark ? "dark" : "light")
                                    .arg(QLatin1String(roles.valueToKey(pair.text)),
                                         QLatin1String(roles.valueToKey(pair.background)))
                                    .arg(ratio, 0, 'f', 2)));
        }
    }
    /* the dark skin is dark and the light one light */
    QVERIFY(skin_palette(Skin::Dark).color(QPalette::Window).lightness() < 80);
    QVERIFY(skin_palette(Skin::Light).color(QPalette::Window).lightness() > 200);
}

/* The panes, the search window and the dialogs as drawn in each skin. */
void LooksTest::everyTextReadableInBothSkins()
{
    CMainFrame *frame = start();
    QVERIFY(frame);
    CPaneFavor *favor = frame->favorites_pane();
    QVERIFY(favor);
    favor->add_topic(QStringLiteral("Reading topics"), QStringLiteral("qvfs:vx.qpk:/Orkan-VX/index.htm"));
    favor->add_search(QStringLiteral("timer"), QStringLiteral("timer(all;all;all)"));
    QVERIFY(frame->run_command(kCmdSearchWindow));
    CQVXViewSearch *search = frame->active_search_view();
    QVERIFY(search);
    QMdiSubWindow *search_window = frame->mdi_area()->activeSubWindow();

    for (Skin skin : {Skin::Light, Skin::Dark}) {
        const char *name = skin == Skin::Dark ? "dark" : "light";
        frame->set_skin(skin);
        QCOMPARE(frame->skin(), skin);
        QStringList bad;
        int measured = 0;
        for (int id : {kPaneContents, kPaneIndex, kPaneFavorites, kPaneResults}) {
            frame->show_pane(id);
            frame->pane(id)->raise();
            QApplication::processEvents();
            bad += unreadable(frame->pane(id), name, &measured);
        }
        frame->mdi_area()->setActiveSubWindow(search_window);
        QApplication::processEvents();
        bad += unreadable(search_window, name, &measured);
        bad += unreadable(frame->statusBar(), name, &measured);
        for (int dialog : kDialogCommands)
            QVERIFY2(with_dialog(frame, dialog, [&](QWidget *d) { bad += unreadable(d, name, &measured); }),
                     qPrintable(QStringLiteral("command %1 opened no dialog").arg(dialog)));
        for (const QString &line : std::as_const(bad))
            qWarning("unreadable: %s", qPrintable(line));
        QVERIFY2(bad.isEmpty(), qPrintable(QStringLiteral("%1 of %2 controls").arg(bad.size()).arg(measured)));
        /* the walk saw the controls of the complaint: the search pane's
         * captions, the results' area and the favorites */
        QVERIFY2(measured > 12, qPrintable(QString::number(measured)));
    }
}

void LooksTest::oneLanguageAtATime_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<bool>("english");
    QTest::newRow("English") << int(kCmdLanguageEnglish) << true;
    QTest::newRow("Simplified Chinese") << int(kCmdLanguageSimplified) << false;
    QTest::newRow("Traditional Chinese") << int(kCmdLanguageTraditional) << false;
}

/* Every menu, tool bar, pane, the search window, a topic window and every
 * dialog of the frame, in one language. */
void LooksTest::oneLanguageAtATime()
{
    QFETCH(int, command);
    QFETCH(bool, english);
    CMainFrame *frame = start();
    QVERIFY(frame);
    QVERIFY(frame->run_command(command));
    for (int id : {kPaneContents, kPaneIndex, kPaneFavorites, kPaneResults})
        frame->show_pane(id);
    QVERIFY(frame->run_command(kCmdSearchWindow));
    CChildFrame *topic = frame->new_topic_window();
    topic->view()->show_find_bar();
    QApplication::processEvents();

    Texts texts;
    texts.add_actions(QStringLiteral("menu bar"), frame->menuBar()->actions());
    /* not the documents: page titles (window titles, tabs, address box)
     * and the lists of topics and keywords */
    const auto documents = [frame](QWidget *w) {
        for (QWidget *p = w; p; p = p->parentWidget())
            if (qobject_cast<QMdiArea *>(p) && qobject_cast<QTabBar *>(w))
                return true;
        return qobject_cast<QAbstractItemView *>(w) != nullptr || qobject_cast<QComboBox *>(w->parentWidget()) ||
            (qobject_cast<QMdiSubWindow *>(w) && w != frame);
    };
    texts.add_widgets(frame, documents);
    for (int dialog : kDialogCommands)
        QVERIFY2(with_dialog(frame, dialog, [&](QWidget *d) { texts.add_widgets(d, documents); }),
                 qPrintable(QStringLiteral("command %1 opened no dialog").arg(dialog)));
    QVERIFY2(texts.size() > 100, qPrintable(QString::number(texts.size())));
    const QStringList bad = texts.foreign(english);
    for (const QString &line : bad)
        qWarning("%s", qPrintable(line));
    QVERIFY2(bad.isEmpty(), qPrintable(QStringLiteral("%1 texts of the other script").arg(bad.size())));
}

QTEST_MAIN(LooksTest)
#include "looks_test.moc"
