// qpk info PKG: shows a package's header, layout, counts and use.
#include "check.h"
#include "commands.h"
#include "common.h"

#include <cinttypes>
#include <cstdio>

using namespace qpk;

namespace {

// No flags; exactly one operand.
const CommandSyntax kSyntax = {"info PKG",
                               "Shows the header fields of the package PKG, where its regions lie, its\n"
                               "file length, how many inodes and blocks are marked in use, and how many\n"
                               "directories, files and bytes its tree holds. Reads the file only.\n",
                               "",
                               {},
                               1,
                               1};

} // namespace

int cmd_info(int argc, char **argv)
{
    Arguments args;
    if (auto status = parse_arguments(argc, argv, kSyntax, args))
        return *status;
    const std::string &path = args.operands[0];
    // Holding the package keeps its lock until return, so the counts below come from a package no
    // other program is changing at that moment.
    Package held; // counts of a package no one is changing
    if (!hold_for_reading(path, held))
        return kExitFail;
    std::string why;
    std::unique_ptr<PackageImage> image = PackageImage::open(path, why);
    if (!image) {
        error("%s: %s", path.c_str(), why.c_str());
        return kExitFail;
    }
    const fs::PackageHeader &h = image->header();
    const fs::Layout &l = image->layout();
    // Only the tree counts and the problem count of the check are printed; the problems themselves
    // are left to "qpk check".
    CheckResult r = check_package(*image, 0);
    // The blocks the file reaches past the data area, rounded up: with block size 8192, a file
    // 8193 bytes past the data area gives 2; a file ending at or before the data area gives 0.
    int64_t data_blocks = image->length() > l.data_area() ? (image->length() - l.data_area() + l.bs - 1) / l.bs : 0;

    std::printf("package         %s\n", path.c_str());
    // The precision prints at most four bytes, so a magic with no terminating zero byte is still
    // printed safely.
    std::printf("magic           %.4s\n", h.magic);
    std::printf("format          %d\n", h.format);
    std::printf("flag            0x%08x\n", h.flag);
    std::printf("block size      %d\n", h.block_size);
    std::printf("reserved        %d %d %d\n", h.reserved[0], h.reserved[1], h.reserved[2]);
    std::printf("inode count     %d\n", h.inode_count);
    std::printf("block count     %d\n", h.block_count);
    std::printf("inode bitmap    at %" PRId64 ", %" PRId64 " bytes\n", l.inode_bitmap(), l.c / 8);
    std::printf("block bitmap    at %" PRId64 ", %" PRId64 " bytes\n", l.block_bitmap(), l.d / 8);
    std::printf("inode table     at %" PRId64 ", %" PRId64 " bytes\n", l.inode_table(), l.c * fs::kInodeSize);
    std::printf("data area       at %" PRId64 "\n", l.data_area());
    std::printf("file length     %" PRId64 " bytes (data area reaches block %" PRId64 ")\n", image->length(),
                data_blocks);
    std::printf("inodes in use   %" PRId64 " of %" PRId64 "\n", image->marked_inodes(), l.c);
    std::printf("blocks in use   %" PRId64 " of %" PRId64 "\n", image->marked_blocks(), l.d);
    std::printf("directories     %" PRId64 "\n", r.directories);
    std::printf("files           %" PRId64 "\n", r.files);
    std::printf("content bytes   %" PRId64 "\n", r.content_bytes);
    // The problems line appears only when there are problems; the exit status stays 0 either way.
    if (r.problem_count)
        std::printf("problems        %" PRId64 " (\"qpk check\" lists them)\n", r.problem_count);
    return kExitOk;
}
