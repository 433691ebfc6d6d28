/*
 * Verifies the structure of a package, read-only, from its bytes. The
 * definitions of check.h.
 */
#include "check.h"

#include "common.h"

#include <algorithm>
#include <set>
#include <unordered_map>

namespace qpk {

namespace {

// Directories larger than this are reported, not parsed.
constexpr int64_t kMaxDirectorySize = 64 << 20;
// Block-map problems reported for one inode before its map is given up.
constexpr int kMaxBlockProblems = 5;

// Joins runs of consecutive numbers; with items sorted ascending, {3, 4, 5, 9} gives "3-5, 9".
// After max_ranges runs, ", ..." stands for the remaining ones. An empty list gives an empty
// string.
std::string ranges_text(const std::vector<int64_t> &items, size_t max_ranges = 20)
{
    std::string out;
    size_t ranges = 0;
    for (size_t i = 0; i < items.size();) {
        size_t j = i;
        while (j + 1 < items.size() && items[j + 1] == items[j] + 1)
            ++j;
        if (ranges == max_ranges) {
            out += ", ...";
            break;
        }
        out += (ranges ? ", " : "") + std::to_string(items[i]);
        if (j > i)
            out += "-" + std::to_string(items[j]);
        ++ranges;
        i = j + 1;
    }
    return out;
}

// Walks the tree once from the root. It marks every inode that has a name in inode_seen_ and every
// block that is claimed in block_seen_, and records one Node per named inode so that problems can
// be shown with a path. It then reports bitmap bits that nothing reached. Use each Checker for one
// run.
class Checker {
public:
    // The seen vectors hold count + 1 entries so that 1-based inode and block numbers index them
    // directly, with entry 0 unused. This relies on l_ being declared before the two vectors, so
    // that it is set when they are sized.
    Checker(const PackageImage &image, CheckResult &result, size_t max_problems)
        : image_(image), l_(image.layout()), r_(result), max_problems_(max_problems),
          inode_seen_(static_cast<size_t>(l_.c) + 1), block_seen_(static_cast<size_t>(l_.d) + 1)
    {
    }

    void run()
    {
        check_header();
        // The root's parent_inode is its own number, so its ".." entry must name the root.
        nodes_.push_back({-1, "", fs::kRootInode, fs::kRootInode});
        // Marking the root as seen makes any entry that names inode 1 count as a second name.
        inode_seen_[fs::kRootInode] = true;
        Inode root = image_.inode(fs::kRootInode);
        if (root.kind != fs::kDirectory) {
            // Returning here skips the walk and report_leaks, so the leak lists stay empty.
            problem(0, "the root (inode 1) is not a directory (kind " + std::to_string(root.kind) + ")");
            return;
        }
        // Depth first with an explicit stack: a deep or looping tree cannot
        // exhaust the call stack, and every inode is visited at most once.
        std::vector<size_t> stack{0};
        // Each pop checks one inode; check_directory pushes the children it accepts, so the stack
        // holds only inodes not yet checked.
        while (!stack.empty()) {
            size_t node = stack.back();
            stack.pop_back();
            check_inode(node, stack);
        }
        // Leaks can be judged only after the walk, when every reachable inode and block has been
        // marked.
        report_leaks();
    }

private:
    // One entry per named inode. Nodes are referred to by index into nodes_, which stays valid as
    // the vector grows.
    struct Node {
        int64_t parent; // node index, -1 for the root
        std::string name;
        int32_t inode;
        int32_t parent_inode;
    };

    // problem_count counts every problem, while the text is kept only for the first max_problems.
    void problem(size_t node, const std::string &text)
    {
        ++r_.problem_count;
        if (r_.problems.size() < max_problems_)
            r_.problems.push_back(where(node) + text);
    }
    void problem(const std::string &text)
    {
        ++r_.problem_count;
        if (r_.problems.size() < max_problems_)
            r_.problems.push_back(text);
    }

    // Follows parent indices up to the root; the loop stops at index 0, whose name is not part of
    // the path. A path longer than 400 characters keeps its last 400, prefixed with "...".
    std::string path_of(size_t node) const
    {
        if (node == 0)
            return "/";
        std::vector<const std::string *> names;
        for (int64_t n = static_cast<int64_t>(node); n > 0; n = nodes_[static_cast<size_t>(n)].parent)
            names.push_back(&nodes_[static_cast<size_t>(n)].name);
        std::string out;
        for (auto it = names.rbegin(); it != names.rend(); ++it)
            out += "/" + **it;
        if (out.size() > 400)
            out = "..." + out.substr(out.size() - 400);
        return printable(out);
    }

    std::string where(size_t node) const
    {
        return path_of(node) + " (inode " + std::to_string(nodes_[node].inode) + "): ";
    }

    void check_header()
    {
        const fs::PackageHeader &h = image_.header();
        if (h.format != fs::kFormatNumber)
            problem("header: format number " + std::to_string(h.format) + ", not 1");
        if (h.flag != fs::kHeaderFlag)
            problem("header: the field at offset 8 is not 0x80000000");
        // The message's reasoning is that a count which is not a multiple of 8 leaves the bitmaps
        // unable to hold every bit.
        if (l_.c % 8 || l_.d % 8)
            problem("header: inode count " + std::to_string(l_.c) + " or block count " + std::to_string(l_.d) +
                    " is not a multiple of 8, so the bitmaps cannot hold every bit");
    }

    // Takes block b for `node`; false when b cannot be a block at all.
    bool claim(size_t node, int64_t b, const char *what, int &budget)
    {
        // budget-- > 0 tests before it decrements, so each inode reports at most kMaxBlockProblems
        // block problems while all of them are still counted against it. An impossible number
        // returns false, which the callers treat as a break in the map.
        if (!l_.valid_block(b)) {
            if (budget-- > 0)
                problem(node,
                        std::string(what) + " " + std::to_string(b) + " is not a block number (1 to " +
                            std::to_string(l_.d) + ")");
            return false;
        }
        auto index = static_cast<size_t>(b);
        // A block claimed a second time still returns true, so it stays in the data list. owner_
        // holds only the first claimer, which is the one named in the message.
        if (block_seen_[index]) {
            if (budget-- > 0) {
                auto owner = owner_.find(b);
                problem(node,
                        std::string(what) + " " + std::to_string(b) + " is owned twice (also by " +
                            (owner != owner_.end() ? path_of(owner->second) : std::string("?")) + ")");
            }
            return true;
        }
        block_seen_[index] = true;
        owner_.emplace(b, node);
        // blocks_reached counts each distinct block once, at its first claim.
        ++r_.blocks_reached;
        if (!image_.block_marked(b) && budget-- > 0)
            problem(node,
                    std::string(what) + " " + std::to_string(b) + " is in use but not marked in the block bitmap");
        return true;
    }

    // Walks the block map of an inode, claiming every block; returns the data
    // blocks in logical order (0 where the map is broken).
    std::vector<int64_t> map_blocks(size_t node, const Inode &rec, int64_t count)
    {
        // The budget is shared by every claim for this inode. When the map breaks, the loop stops,
        // so data may be shorter than count.
        std::vector<int64_t> data;
        int budget = kMaxBlockProblems;
        const int64_t per = l_.per_block();
        int64_t second = 0;
        bool single_ok = true, double_ok = true, second_ok = true;
        for (int64_t k = 0; k < count; ++k) {
            // The note is recorded once and then the walk of this map ends.
            if (budget <= 0) {
                problem(node, "further block-map problems not listed");
                break;
            }
            int64_t b = 0;
            if (k < fs::kDirectBlocks) {
                b = rec.direct[k];
            } else if (k < fs::kDirectBlocks + per) {
                // The single-indirect block is claimed once, when the first logical block past the
                // direct ones is reached. If it is not a block number, the rest of the map is not
                // read.
                if (k == fs::kDirectBlocks)
                    single_ok = claim(node, rec.single_indirect, "single-indirect block", budget);
                if (!single_ok)
                    break;
                b = image_.block_entry(rec.single_indirect, k - fs::kDirectBlocks);
            } else {
                // j counts logical blocks past the single-indirect range. Entry j / per of the
                // double-indirect block names the second-level block, and entry j % per of that
                // block names the data block. For example, j = 2 * per + 3 reads entry 2 and then
                // entry 3.
                int64_t j = k - fs::kDirectBlocks - per;
                if (j == 0)
                    double_ok = claim(node, rec.double_indirect, "double-indirect block", budget);
                if (!double_ok)
                    break;
                // A new second-level block is fetched and claimed each time j reaches a multiple
                // of per.
                if (j % per == 0) {
                    second = image_.block_entry(rec.double_indirect, j / per);
                    second_ok = claim(node, second, "second-level block", budget);
                }
                if (!second_ok)
                    break;
                b = image_.block_entry(second, j % per);
            }
            // An impossible data block number is stored as 0, which check_directory treats as a
            // broken block.
            data.push_back(claim(node, b, "data block", budget) ? b : 0);
        }
        return data;
    }

    void check_inode(size_t node, std::vector<size_t> &stack)
    {
        const int64_t n = nodes_[node].inode;
        Inode rec = image_.inode(n);
        ++r_.inodes_reached;
        if (rec.number != n)
            problem(node, "its record carries the number " + std::to_string(rec.number));
        if (!image_.inode_marked(n))
            problem(node, "in use but not marked in the inode bitmap");
        // An inode of unknown kind is not mapped, so its blocks go unclaimed and appear later as
        // leaked blocks.
        if (rec.kind != fs::kRegular && rec.kind != fs::kDirectory) {
            problem(node, "unknown kind " + std::to_string(rec.kind));
            return;
        }
        bool dir = rec.kind == fs::kDirectory;
        (dir ? r_.directories : r_.files)++;
        if (rec.size < 0)
            problem(node, "negative size " + std::to_string(rec.size));
        // A negative size is reported above and then treated as 0 for the counts below.
        int64_t size = std::max<int64_t>(rec.size, 0);
        if (!dir)
            r_.content_bytes += size;
        // This is a rounded-up division. For example, with bs = 4096, a size of 5000 needs (5000 +
        // 4095) / 4096 = 2 blocks.
        int64_t needed = (size + l_.bs - 1) / l_.bs;
        int64_t count = rec.block_count;
        if (count < 1)
            problem(node, "holds no block (block count " + std::to_string(count) + ")");
        else if (count < needed)
            problem(node,
                    "block count " + std::to_string(count) + " does not cover its " + std::to_string(size) +
                        " bytes (" + std::to_string(needed) + " blocks needed)");
        // Capping count keeps the map walk within the entries a block map can hold.
        if (count > l_.max_file_blocks()) {
            problem(node, "block count " + std::to_string(count) + " is more than a block map can name");
            count = l_.max_file_blocks();
        }
        // A negative count is clamped to 0, so such an inode maps no blocks.
        std::vector<int64_t> data = map_blocks(node, rec, std::max<int64_t>(count, 0));
        if (dir)
            check_directory(node, size, data, stack);
    }

    void check_directory(size_t node, int64_t size, const std::vector<int64_t> &data, std::vector<size_t> &stack)
    {
        if (size > kMaxDirectorySize) {
            problem(node, "directory of " + std::to_string(size) + " bytes, too large to be real; not read");
            return;
        }
        // Only the bytes that the mapped data blocks cover can be read, because data may have been
        // cut short by a broken map.
        int64_t readable = std::min<int64_t>(size, static_cast<int64_t>(data.size()) * l_.bs);
        std::vector<unsigned char> bytes(static_cast<size_t>(readable));
        std::vector<unsigned char> block;
        // The bytes are gathered block by block. A 0 in data cuts readable down to the start of
        // that block.
        for (int64_t k = 0; k * l_.bs < readable; ++k) {
            if (data[static_cast<size_t>(k)] == 0) {
                problem(node, "directory bytes from " + std::to_string(k * l_.bs) + " lie in a broken block; not read");
                readable = k * l_.bs;
                break;
            }
            image_.read_block(data[static_cast<size_t>(k)], block);
            // The last block may be partial. For example, with readable = 5000 and bs = 4096,
            // block 0 gives 4096 bytes and block 1 gives 904.
            int64_t piece = std::min<int64_t>(l_.bs, readable - k * l_.bs);
            std::copy_n(block.begin(), piece, bytes.begin() + k * l_.bs);
        }
        if (readable < fs::kRootDirSize) {
            problem(node, "directory of " + std::to_string(readable) + " readable bytes cannot hold \".\" and \"..\"");
            return;
        }
        // The first four bytes are the little-endian entry count; the entries follow from offset
        // 4.
        const int32_t count = fs::get_le32(bytes.data());
        // Marks where this directory's children start on the shared stack, so that only its own
        // pushes are reordered below.
        const size_t first_child = stack.size();
        int64_t entries = 0;
        int64_t pos = 4;
        std::set<std::string> names;
        // Each entry is a length byte len, then len bytes of name ending in a zero byte, then a
        // 4-byte inode number. The name "a" has len 2 and takes 1 + 2 + 4 = 7 bytes, which is why
        // pos advances by len + 5.
        while (pos < readable) {
            const int64_t len = bytes[static_cast<size_t>(pos)];
            // A length below 2 cannot hold one name byte plus its zero byte, and a length of 0
            // would never advance pos.
            if (len < 2) {
                problem(node, "entry at offset " + std::to_string(pos) + " has the length " + std::to_string(len));
                break;
            }
            // The bound includes the 4-byte inode number that follows the name.
            if (pos + 1 + len + 4 > readable) {
                problem(node,
                        "entry at offset " + std::to_string(pos) + " runs past the directory's end (" +
                            std::to_string(size) + " bytes)");
                break;
            }
            const char *raw = reinterpret_cast<const char *>(bytes.data() + pos + 1);
            // The name excludes its last byte, the terminating zero, whose presence is tested
            // separately.
            std::string name(raw, static_cast<size_t>(len - 1));
            int32_t child = fs::get_le32(bytes.data() + pos + 1 + len);
            bool terminated = raw[len - 1] == 0;
            check_entry(node, entries, pos, name, terminated, child, names, stack);
            ++entries;
            pos += len + 5;
        }
        // Children come off the stack in directory order.
        std::reverse(stack.begin() + static_cast<std::ptrdiff_t>(first_child), stack.end());
        if (entries < 2)
            problem(node, "directory lacks its \".\" and \"..\" entries");
        // A break on a bad entry also stops the count of entries, so a mismatch can follow a
        // malformed entry.
        if (count != entries)
            problem(node,
                    "entry count " + std::to_string(count) + ", but " + std::to_string(entries) +
                        " entries are packed in the directory");
    }

    void check_entry(size_t node, int64_t index, int64_t pos, const std::string &name, bool terminated, int32_t child,
                     std::set<std::string> &names, std::vector<size_t> &stack)
    {
        const std::string at = "entry " + std::to_string(index) + " (offset " + std::to_string(pos) + ")";
        if (!terminated)
            problem(node, at + ": name not followed by its zero byte");
        // The first two entries are judged by position, not by name. They return before the push,
        // so "." and ".." are never walked.
        if (index == 0 || index == 1) {
            const char *expected = index == 0 ? "." : "..";
            int32_t target = index == 0 ? nodes_[node].inode : nodes_[node].parent_inode;
            if (name != expected)
                problem(node, at + " should be \"" + expected + "\" but is \"" + printable(name) + "\"");
            else if (child != target)
                problem(node,
                        std::string("\"") + expected + "\" names inode " + std::to_string(child) + ", not " +
                            std::to_string(target));
            return;
        }
        std::string shown = "\"" + printable(name) + "\"";
        // A name with an embedded zero byte would otherwise pass as a shorter string, so it is
        // rejected here.
        if (!terminated || name.find('\0') != std::string::npos || !valid_name(name)) {
            problem(node, at + ": invalid name " + shown);
            return;
        }
        // names is local to one directory, so the same name in different directories is not a
        // duplicate.
        if (!names.insert(name).second) {
            problem(node, "name " + shown + " appears twice");
            return;
        }
        if (!l_.valid_inode(child)) {
            problem(node,
                    shown + " names inode " + std::to_string(child) + ", not an inode number (1 to " +
                        std::to_string(l_.c) + ")");
            return;
        }
        // An inode that is already named is not walked a second time, which is what ends directory
        // loops.
        if (inode_seen_[static_cast<size_t>(child)]) {
            problem(node,
                    shown + " names inode " + std::to_string(child) +
                        ", which has a name already (a second name or a directory loop)");
            return;
        }
        inode_seen_[static_cast<size_t>(child)] = true;
        // The child's parent_inode is this directory's inode, and check_entry uses it to judge the
        // child's ".." entry.
        nodes_.push_back({static_cast<int64_t>(node), name, child, nodes_[node].inode});
        stack.push_back(nodes_.size() - 1);
    }

    // Scans every inode and block number. All leaked inodes become one problem and all leaked
    // blocks another, which is what structure_problems subtracts.
    void report_leaks()
    {
        std::vector<int64_t> inodes, blocks;
        for (int64_t n = 1; n <= l_.c; ++n)
            if (!inode_seen_[static_cast<size_t>(n)] && image_.inode_marked(n))
                inodes.push_back(n);
        for (int64_t b = 1; b <= l_.d; ++b)
            if (!block_seen_[static_cast<size_t>(b)] && image_.block_marked(b))
                blocks.push_back(b);
        r_.leaked_inodes = inodes;
        r_.leaked_blocks = blocks;
        if (!inodes.empty())
            problem("leak: " + std::to_string(inodes.size()) +
                    " inodes marked in use but unreachable: " + ranges_text(inodes));
        if (!blocks.empty())
            problem("leak: " + std::to_string(blocks.size()) +
                    " blocks marked in use but unreachable: " + ranges_text(blocks));
    }

    const PackageImage &image_;
    const fs::Layout &l_;
    CheckResult &r_;
    size_t max_problems_;
    std::vector<bool> inode_seen_;
    std::vector<bool> block_seen_;
    // Maps each claimed block to the first node that claimed it, for the "owned twice" message.
    std::unordered_map<int64_t, size_t> owner_;
    std::vector<Node> nodes_;
};

} // namespace

// Each call fills a new CheckResult, so counts never carry over from an earlier check.
CheckResult check_package(const PackageImage &image, size_t max_problems)
{
    CheckResult result;
    Checker(image, result, max_problems).run();
    return result;
}

} // namespace qpk
