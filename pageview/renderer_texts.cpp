/*
 * The renderer's words from the control's resources: the translator and
 * the table of the renderer's texts with their string ids. The definitions
 * of renderer_texts.h.
 */
#include "renderer_texts.h"

#include "builtin_resources.h"
#include "resource_manager.h"

#include <QCoreApplication>
#include <QHash>
#include <QMutex>
#include <QTranslator>

#include <cstring>

namespace qvx::pgxview {

namespace {

/* The renderer's texts (context, English source) and their string ids. */
struct RendererText {
    const char *context;
    const char *source;
    unsigned id;
};

// Ids run from 33200 to 33233 in order. Context and source must equal the renderer's tr()
// arguments character for character, or the lookup misses.
constexpr RendererText kTexts[] = {
    {"CPgxFindBar", "Find:", 33200},
    {"CPgxFindBar", "Previous", 33201},
    {"CPgxFindBar", "Previous match (Shift+Enter)", 33202},
    {"CPgxFindBar", "Next", 33203},
    {"CPgxFindBar", "Next match (Enter)", 33204},
    {"CPgxFindBar", "Close (Escape)", 33205},
    {"CPgxPageArea", "Looking\u2026", 33206},
    {"CPgxPageArea", "Not found", 33207},
    {"CPgxPageArea", "Page %1", 33208},
    {"CPgxPageArea", "Keys (h closes this help)", 33209},
    {"CPgxPageArea", "1 g / g   first page  (n g: page n)", 33210},
    {"CPgxPageArea", "G         last page", 33211},
    {"CPgxPageArea", "\u2190 / \u2192     previous / next page", 33212},
    {"CPgxPageArea", "B / F     ten pages back / forward", 33213},
    {"CPgxPageArea", "m         mark the page in the history", 33214},
    {"CPgxPageArea", "t / T     history back / forward", 33215},
    {"CPgxPageArea", "W / H     fit width / height", 33216},
    {"CPgxPageArea", "+ / -     zoom in / out  (also Ctrl+wheel)", 33217},
    {"CPgxPageArea", "r / l     rotate right / left", 33218},
    {"CPgxPageArea", "o         outline panel", 33219},
    {"CPgxPageArea", "Ctrl+F, / find;  F3 / Shift+F3, n / N next / previous", 33220},
    {"CPgxPageArea", "Shift+drag  select text;  Ctrl+C copy", 33221},
    {"CPgxPageArea", "drag      pan;  click a link to follow it", 33222},
    {"CPgxPageArea", "h         this help", 33223},
    {"CPgxView", "The file %1 does not exist.", 33224},
    {"CPgxView", "%1 is not a file.", 33225},
    {"CPgxView", "The file %1 is larger than 1 GiB.", 33226},
    {"CPgxView", "The file %1 cannot be read: %2.", 33227},
    {"CPgxView", "The file %1 is empty.", 33228},
    {"CPgxView", "The page document %1 is protected by a password.", 33229},
    {"CPgxView", "The page document %1 is encrypted in a way that is not supported.", 33230},
    {"CPgxView", "The file %1 is not a readable PDF document (damaged or of another kind).", 33231},
    {"CPgxView", "The page document %1 has no pages.", 33232},
    {"pgxdll", "This page document cannot be shown.", 33233},
};

class RendererTranslator : public QTranslator {
public:
    using QTranslator::QTranslator;

    // Reports itself non-empty, since it loads no translation file and would otherwise count as an
    // empty translator.
    bool isEmpty() const override { return false; }

    QString translate(const char *context, const char *source, const char *, int) const override
    {
        // An empty QString tells Qt there is no translation, so the renderer's source text is
        // shown.
        if (!context || !source)
            return QString();
        // Linear search over the table; both context and source must match.
        for (const RendererText &t : kTexts)
            if (std::strcmp(t.context, context) == 0 && std::strcmp(t.source, source) == 0)
                return text_of(t.id);
        return QString();
    }

private:
    /* The string of `id` in the resources of the current language, kept
     * once read (the key help is drawn with every paint). */
    QString text_of(unsigned id) const
    {
        const qvx::res::ResourceModule module = qvx::res::page_viewer_module();
        // The module is in the high 32 bits and the id in the low ones, so a string of another
        // language module is never taken from the cache: module 2 with id 33208 gives 0x2000081B8.
        const quint64 key = (quint64(static_cast<unsigned>(module)) << 32) | id;
        // The lock is held across the load too, so a missing id is loaded and inserted by one
        // caller at a time.
        QMutexLocker lock(&mutex_);
        auto it = cache_.constFind(key);
        if (it != cache_.constEnd())
            return *it;
        CKRTResourceManager resources(module);
        std::string text;
        // A failed load is cached as an empty string, so it is not retried and the renderer's own
        // text stays.
        const QString value = resources.LoadString(text, id) ? QString::fromStdString(text) : QString();
        cache_.insert(key, value);
        return value;
    }

    mutable QMutex mutex_;
    mutable QHash<quint64, QString> cache_;
};

} // namespace

void install_renderer_texts()
{
    static bool installed = false;
    // Without an application the call returns before setting installed, so a later call can still
    // install.
    if (installed || !QCoreApplication::instance())
        return;
    installed = true;
    // The application is the translator's parent and owns it.
    QCoreApplication::installTranslator(new RendererTranslator(QCoreApplication::instance()));
}

} // namespace qvx::pgxview
