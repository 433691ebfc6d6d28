/*
 * What the text typed into a topic window's address box stands for.
 *
 *   package address  "qvfs:..." as it is, or "NAME.qpk:/path" (any case of
 *                    ".qpk"), which gets "qvfs:" in front;
 *   URL              a text that begins with a scheme the viewer knows
 *                    ("http:", "https:", "ftp:", "file:", "mailto:",
 *                    "about:", "data:"), or "www." followed by no blank
 *                    ("http://" is put in front);
 *   words            everything else: the text to search for in the full
 *                    text of the packages.
 *
 * A word such as "printf" or "std::vector" is never taken for an address
 * ("std:" is not a scheme the viewer knows).
 */
#ifndef QVX_SHELL_ADDRESS_INPUT_H
#define QVX_SHELL_ADDRESS_INPUT_H

#include <QString>

struct AddressInput {
    enum Kind { kEmpty, kPackageAddress, kUrl, kWords } kind = kEmpty;
    QString target; /* the address to go to, or the words (trimmed) */
};

AddressInput classify_address_input(const QString &text);

#endif
