/*
 * Numbers of the resource strings and commands of the topic windows beyond
 * the frame's own (frame_ids.h): the page's context menu, the find bar,
 * print preview, the page of a topic that cannot be loaded and the options
 * dialog's page-copy and highlight boxes.
 */
#ifndef QVX_SHELL_TOPIC_STRINGS_H
#define QVX_SHELL_TOPIC_STRINGS_H

namespace qvx::shell {

enum TopicResource : unsigned {
    kStrPageCopy = 33100,         /* "复制(&C)" */
    kStrPageSelectAll = 33101,    /* "全选(&A)" */
    kStrFindCaption = 33102,      /* "查找：" */
    kStrFindPrevious = 33103,     /* "上一个" */
    kStrFindNext = 33104,         /* "下一个" */
    kStrFindNoMatch = 33105,      /* "找不到" */
    kStrMissingTitle = 33110,     /* title of the page of a topic not found */
    kStrMissingInPackage = 33111, /* "%1": package, "%2": path */
    kStrMissingAdvice = 33112,    /* what the user can do */
    kStrMissingAddress = 33113,   /* "%1": an address outside the packages */
    kStrMissingNotice = 33114,    /* "%1: %2 was not found", above the tip page */
};

/* Print preview (the frame library's number for it). */
inline constexpr int kCmdPrintPreview = 57609;

/* The options dialog's box "allow selecting and copying from pages". */
inline constexpr int kIdcPageCopy = 1056;
/* Its box "mark the searched words in topics opened from the results". */
inline constexpr int kIdcHighlightWords = 1057;
/* Its box "reopen the last topic windows at start". */
inline constexpr int kIdcRestoreTopics = 1058;

} // namespace qvx::shell

#endif
