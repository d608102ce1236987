// The line reader on input handed over whole, a byte at a time and in
// pieces of seven: where newlines, carriage returns and Ctrl-Z stop or
// vanish wherever they fall, the bytes beside them kept, and long lines cut
// into pieces of 79.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "line_reader.h"

namespace {

// The input of one case, handed over in pieces of at most piece bytes.
std::string source;
std::size_t handed;
std::size_t piece;

std::size_t fill(unsigned char* block, std::size_t size)
{
    const std::size_t n = std::min({size, piece, source.size() - handed});
    std::memcpy(block, source.data() + handed, n);
    handed += n;
    return n;
}

std::vector<std::string> lines_in_pieces(const std::string& input, std::size_t size)
{
    source = input;
    handed = 0;
    piece = size;
    LineReader reader;
    std::vector<std::string> lines;
    char line[80];
    while (!reader.ended()) {
        const std::size_t n = reader.read_line(line, sizeof line, fill);
        EXPECT_EQ(line[n], '\0');
        lines.emplace_back(line, n);
    }
    EXPECT_EQ(reader.read_line(line, sizeof line, fill), 0u);
    return lines;
}

// The lines a fresh reader gives for input, up to the end and one past it,
// when the input comes whole; checked to be the same when it comes a byte
// at a time, as typed, or seven at a time, so that lines straddle reads.
std::vector<std::string> lines_of(const std::string& input)
{
    const std::vector<std::string> whole = lines_in_pieces(input, SIZE_MAX);
    for (const std::size_t size : {1, 7})
        EXPECT_EQ(lines_in_pieces(input, size), whole) << "in pieces of " << size;
    return whole;
}

using Lines = std::vector<std::string>;

// Each byte that is not simply stored, at the start of a line, inside it,
// last of a full line and past it; in a first line and in a later one.
TEST(LineReader, EachStoppingByteActsWhereverItFalls)
{
    for (const std::string before : {"", "ver\n"}) {
        for (const std::size_t offset : {0, 1, 7, 8, 40, 78, 79, 80}) {
            const std::string xs(offset, 'x');
            const Lines first = before.empty() ? Lines{} : Lines{"ver"};
            SCOPED_TRACE("after \"" + before + "\", offset " + std::to_string(offset));
            // What a line ended by a stop comes back as: pieces of 79, the
            // last one what is left, even if that is nothing.
            auto then = [&](const std::string& text, Lines rest) {
                Lines all = first;
                for (std::size_t at = 0; at <= text.size(); at += 79)
                    all.push_back(text.substr(at, 79));
                all.insert(all.end(), rest.begin(), rest.end());
                return all;
            };
            EXPECT_EQ(lines_of(before + xs + "\nhelp\n"), then(xs, {"help", ""}));
            EXPECT_EQ(lines_of(before + xs + "\rhelp\n"), then(xs + "help", {""}));
            EXPECT_EQ(lines_of(before + xs + "\x1ahelp\n"), then(xs, {}));
        }
    }
}

TEST(LineReader, BytesBesideTheStoppingOnesAreStored)
{
    // Just below and above 26, NUL, and bytes with the top bit set, which a
    // careless word test could take for a stop.
    const std::string odd("\x19\x1b\x00\x0b\x0c\x80\xff\xe1\x1c\x1d\x1e\x1f\x7f\x09\x01\x02", 16);
    EXPECT_EQ(lines_of(odd + odd + "\n"), (Lines{odd + odd, ""}));
}

TEST(LineReader, LongLinesComeInPiecesOf79)
{
    const std::string x79(79, 'x');
    EXPECT_EQ(lines_of(x79 + "\n"), (Lines{x79, "", ""}));
    EXPECT_EQ(lines_of(std::string(100, 'y') + "\n"),
              (Lines{std::string(79, 'y'), std::string(21, 'y'), ""}));
    // Carriage returns do not count towards the 79.
    EXPECT_EQ(lines_of(std::string(100, '\r') + x79 + "dir"), (Lines{x79, "dir"}));
}

} // namespace
