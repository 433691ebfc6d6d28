/*
 * make_test_pdf: writes the one-page test document of pdf.h for the shell
 * tests, which cannot include the header:
 *     make_test_pdf [--no-xref] OUT TEXT [TITLE]
 * TEXT and TITLE are ASCII. Exits 0 when the file was written, 2 on wrong
 * arguments, 1 when it cannot be written.
 */
#include "files.h"
#include "pdf.h"

#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char **argv)
{
    int first = 1;
    bool xref = true;
    if (argc > 1 && std::strcmp(argv[1], "--no-xref") == 0) {
        xref = false;
        ++first;
    }
    const int left = argc - first;
    if (left < 2 || left > 3) {
        std::fprintf(stderr, "usage: make_test_pdf [--no-xref] OUT TEXT [TITLE]\n");
        return 2;
    }
    const std::string pdf = qvx::test::make_pdf(argv[first + 1], left == 3 ? argv[first + 2] : "", xref);
    if (!qvx::test::write_file(argv[first], pdf)) {
        std::fprintf(stderr, "make_test_pdf: cannot write %s\n", argv[first]);
        return 1;
    }
    return 0;
}
