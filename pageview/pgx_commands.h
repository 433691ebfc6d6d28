/*
 * The commands of the page viewer's tool bar: their numbers (which are also
 * the numbers of their tooltip strings), the keys each sends to the
 * renderer, the icon numbers of their three states, and the groups the
 * enabling rules work on.
 */
#ifndef QVX_PGXVIEW_PGX_COMMANDS_H
#define QVX_PGXVIEW_PGX_COMMANDS_H

#include <array>

namespace qvx::pgxview {

enum Command : int {
    ID_PAGE_BACK10 = 32768,
    ID_PAGE_FORWARD10 = 32769,
    ID_PAGE_NEXT = 32770,
    ID_PAGE_PREV = 32771,
    ID_VIEWER_HELP = 32773,
    ID_DOC_PROPERTIES = 32774, /* menu 203; no handler */
    ID_ABOUT_VIEWER = 32775,   /* menu 203; no handler */
    ID_ZOOM_IN = 32777,
    ID_ZOOM_OUT = 32778,
    ID_ROTATE_RIGHT = 32780,
    ID_ROTATE_LEFT = 32781,
    ID_PAGE_FIRST = 32790,
    ID_PAGE_LAST = 32791,
    ID_HISTORY_BACK = 32792,
    ID_HISTORY_FORWARD = 32793,
    ID_FIT_WIDTH = 32794,
    ID_FIT_HEIGHT = 32795,
    ID_FIND = 32796, /* after the page combo box */
};

/* The menu merged into the host's menu bar, and the tool bar's control
 * number. */
inline constexpr unsigned kMergedMenu = 203;
inline constexpr int kToolBarId = 201;
/* Height of the tool bar and of the border space it takes. */
inline constexpr int kToolBarHeight = 30;
/* Where the page combo box starts on the tool bar. */
inline constexpr int kPageBoxX = 480;

/* Key codes of the renderer (besides PGX_KEY_PREV / PGX_KEY_NEXT). */
inline constexpr int kKeyMark = 'm';

struct ButtonInfo {
    int command;
    int keys[2]; /* keys sent, 0 = none */
    bool mark;   /* followed by kKeyMark */
    int icon_normal, icon_hot, icon_disabled;
    const char *picture; /* the theme picture the three icons are drawn from */
};

/* The fifteen buttons in tool bar order. */
inline constexpr std::array<ButtonInfo, 15> kButtons = {{
    {ID_PAGE_FIRST, {'1', 'g'}, true, 213, 244, 232, "go-first"},
    {ID_PAGE_LAST, {'G', 0}, true, 214, 245, 237, "go-last"},
    {ID_PAGE_PREV, {37, 0}, true, 209, 249, 226, "go-previous"},
    {ID_PAGE_NEXT, {39, 0}, true, 208, 248, 230, "go-next"},
    {ID_PAGE_BACK10, {'B', 0}, true, 205, 240, 227, "media-seek-backward"},
    {ID_PAGE_FORWARD10, {'F', 0}, true, 207, 247, 231, "media-seek-forward"},
    {ID_HISTORY_BACK, {'t', 0}, false, 215, 239, 233, "edit-undo"},
    {ID_HISTORY_FORWARD, {'T', 0}, false, 216, 243, 234, "edit-redo"},
    {ID_FIT_WIDTH, {'W', 0}, false, 219, 242, 223, "object-flip-horizontal"},
    {ID_FIT_HEIGHT, {'H', 0}, false, 221, 241, 235, "object-flip-vertical"},
    {ID_ZOOM_IN, {'+', 0}, false, 212, 253, 229, "zoom-in"},
    {ID_ZOOM_OUT, {'-', 0}, false, 204, 252, 228, "zoom-out"},
    {ID_ROTATE_RIGHT, {'r', 0}, false, 211, 251, 225, "object-rotate-right"},
    {ID_ROTATE_LEFT, {'l', 0}, false, 210, 250, 224, "object-rotate-left"},
    {ID_VIEWER_HELP, {'h', 0}, false, 206, 246, 236, "help-browser"},
}};

/* The find button after the page combo box: opens the renderer's find bar
 * with the focus in its text. */
inline constexpr ButtonInfo kFindButton = {ID_FIND, {'/', 0}, false, 254, 255, 256, "edit-find"};

/* The renderer's find keys (pgxdll.h): open the find bar, next and
 * previous match. A host's Ctrl+F, F3 and Shift+F3 become these
 * (TranslateAccelerator). */
inline constexpr int kKeyFind = '/';
inline constexpr int kKeyFindNext = 'n';
inline constexpr int kKeyFindPrevious = 'N';

/* The page groups the enabling rules switch together. */
inline constexpr std::array<int, 3> kBackwardGroup = {ID_PAGE_BACK10, ID_PAGE_PREV, ID_PAGE_FIRST};
inline constexpr std::array<int, 3> kForwardGroup = {ID_PAGE_FORWARD10, ID_PAGE_NEXT, ID_PAGE_LAST};

} // namespace qvx::pgxview

#endif
