#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "line_reader.h"

namespace {

// The input of one case, handed over whole in the first fill.
std::string source;
std::size_t handed;

std::size_t fill(unsigned char* block, std::size_t size)
{
    const std::size_t n = std::min(size, source.size() - handed);
    std::memcpy(block, source.data() + handed, n);
    handed += n;
    return n;
}

// The lines a fresh reader gives for input, up to the end and one past it.
std::vector<std::string> lines_of(const std::string& input)
{
    source = input;
    handed = 0;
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

using Lines = std::vector<std::string>;

// The scan takes eight bytes at a time until one of them might stop it, so
// each stopping byte is put at offsets inside and past the first eight bytes
// of the block, from the block's start and from just after a first line.
TEST(LineReader, EachStoppingByteStopsTheScanWhereverItFalls)
{
    for (const std::string before : {"", "ver\n"}) {
        for (const std::size_t offset : {0, 3, 7, 8, 9, 15, 16, 17, 23, 31, 40, 71}) {
            const std::string xs(offset, 'x');
            const Lines first = before.empty() ? Lines{} : Lines{"ver"};
            auto with = [&](Lines rest) {
                rest.insert(rest.begin(), first.begin(), first.end());
                return rest;
            };
            SCOPED_TRACE("after \"" + before + "\", offset " + std::to_string(offset));
            EXPECT_EQ(lines_of(before + xs + "\nhelp\n"), with({xs, "help", ""}));
            EXPECT_EQ(lines_of(before + xs + "\rhelp\n"), with({xs + "help", ""}));
            EXPECT_EQ(lines_of(before + xs + "\x1ahelp\n"), with({xs}));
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
