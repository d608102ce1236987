// The reply table against the session in tests/data that draws every text
// of it, which every platform's program is compared with byte for byte:
// each key of each row is typed there, and each of the row's texts, and no
// other, answers those lines. So the data file and the table hold the same
// texts, and a row missing from the file, or a text changed in one but not
// the other, is named here. What the compiler can check of the table (each
// kind's number of texts, keys that can be typed and are distinct) it
// checks in reply_table.h.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "every_text.h"
#include "reply_table.h"

namespace {

constexpr std::string_view prompt = "C:\\>";
// The generator refuses a program built from another table, so this advice
// ends either in a session that passes or in its saying what is wrong.
constexpr char remake[] = "; if the table changed on purpose, build the program and remake "
                          "the session: python3 tests/data/make_every_text.py "
                          "build/test/prankshell";

// Each typed line with its command key and the answer it got, up to the
// line that ended the session.
struct Exchange {
    std::string key;
    std::string answer;
};

std::string key_of(const std::string& line)
{
    if (line.size() >= prank::KEY_LIMIT)
        return {};
    std::string key = line;
    for (char& c : key)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return key;
}

std::vector<Exchange> session()
{
    const std::string typed(std::begin(every_text_in), std::end(every_text_in));
    const std::string out(std::begin(every_text_out), std::end(every_text_out));
    std::vector<std::string> answers;
    for (std::size_t at = out.find(prompt); at != std::string::npos;) {
        const std::size_t next = out.find(prompt, at + prompt.size());
        if (next != std::string::npos)
            answers.push_back(out.substr(at + prompt.size(), next - at - prompt.size()));
        at = next;
    }
    std::vector<Exchange> exchanges;
    std::size_t start = 0;
    for (const std::string& answer : answers) {
        const std::size_t end = typed.find('\n', start);
        if (end == std::string::npos)
            break;
        exchanges.push_back({key_of(typed.substr(start, end - start)), answer});
        start = end + 1;
    }
    return exchanges;
}

TEST(ReplyTable, EveryRowAnswersInTheSessionWithItsTextsAndNoOthers)
{
    const std::vector<Exchange> exchanges = session();
    ASSERT_GT(exchanges.size(), 0u) << "no exchanges in tests/data/every_text.*";
    std::size_t number = 0;
    for (const prank::ReplyEntry& row : prank::reply_table) {
        ++number;
        SCOPED_TRACE("row " + std::to_string(number) + ", key \"" + std::string(row.keys[0]) +
                     "\"");
        std::set<std::string> texts;
        for (std::string_view text : row.texts)
            texts.insert(std::string(text) + "\n\n");
        if (row.kind == prank::ReplyKind::Silent)
            texts.insert("");
        std::set<std::string> answered;
        for (std::string_view key : row.keys) {
            bool typed = false;
            for (const Exchange& e : exchanges) {
                if (e.key == key) {
                    typed = true;
                    answered.insert(e.answer);
                }
            }
            EXPECT_TRUE(typed) << "no line of every_text.in has the key \"" << key << '"'
                               << remake;
        }
        std::size_t index = 0;
        for (std::string_view text : row.texts) {
            EXPECT_TRUE(answered.count(std::string(text) + "\n\n"))
                << "text " << index << ", \"" << text << "\", answers none of its lines in "
                << "every_text.out" << remake;
            ++index;
        }
        for (const std::string& answer : answered)
            EXPECT_TRUE(texts.count(answer))
                << "every_text.out answers it with \"" << answer.substr(0, answer.size() - 2)
                << "\" and two newlines, which is none of its texts" << remake;
    }
}

} // namespace
