#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "reply_table.h"

namespace {

using prank::ReplyKind;

struct Row {
    std::vector<std::string> keys;
    ReplyKind kind;
    std::vector<std::string> texts;
};

// A: and B: answer alike.
const std::vector<std::string> drive = {
    "Hmmm... that does not seem to be working.",
    "Pew!!  What is that smell? Is that drive burning?", "Invalid drive specification",
    "Something is jammed in there...", "Your floppy is being used as a frisbe!"};

// Typed afresh from the list of commands, not copied from the table, so that
// a slip in either one shows.
const std::vector<Row> expected = {
    {{"CLS"}, ReplyKind::ClearThenFixed, {"Better?"}},
    {{"FUCK YOU"}, ReplyKind::Fixed, {"No thanks, I'm trying to cut down..."}},
    {{"SHIT"}, ReplyKind::Fixed, {"Is it good shit?"}},
    {{"FUCK"}, ReplyKind::Fixed, {"I'm all dried up..."}},
    {{"CRAP"}, ReplyKind::Fixed, {"Oh my!!"}},
    {{"WHOAMI"}, ReplyKind::Fixed, {"Quendrix 1996"}},
    {{"WIN"}, ReplyKind::FiveWay,
     {"I don't do windows...", "Nope - looks like you lost.", "bad command or file name",
      "Off for ANOTHER game of solitaire?", "Go and buy a nice MS-DOS book."}},
    {{"DIR"}, ReplyKind::FiveWay,
     {"Oh my, look at all those dirty image files!", "You really should clean up your hard drive.",
      "I hope you backed up your hard drive recently.", "You don't want to know about that...",
      "No files found"}},
    {{"HELP"}, ReplyKind::FiveWay,
     {"HELP!!", "HELP!!  HELP!!", "Dialing 911...", "Go ahead, help yourself",
      "no help file found..."}},
    {{" ", "  ", "   ", "    ", "     ", "      "}, ReplyKind::Silent, {}},
    {{"A:"}, ReplyKind::FiveWay, drive},
    {{"B:"}, ReplyKind::FiveWay, drive},
    {{"MEM", "MEM/C"}, ReplyKind::FiveWay,
     {"Ummm - I forgot what that means", "Out of memory", "MEM is a dirty word in some countries!",
      "Good luck", "Short-term MEM is the first to go!"}},
    {{"PATH"}, ReplyKind::FiveWay,
     {"Follow the yellow brick road", "You are on the rocky road", "What am I, a Boy Scout?",
      "Path=C:\\", "No path set"}},
    {{"GRAPHICS"}, ReplyKind::FiveWay,
     {"Yea, I can be VERY graphic!", "I can only see a few dirty graphics files",
      "I'm not in the mood, thanks", "Graphics are just too cool!",
      "Wouldn't it be nice to have graphics?"}},
    {{"TIME"}, ReplyKind::FiveWay,
     {"It has not been kind to you, has it?", "It just flies, doesn't it?",
      "It's either 6:30, or Mickey has a .....", "What are you, a stopwatch?",
      "Sorry, I don't carry a watch"}},
    {{"DOSKEY"}, ReplyKind::FiveWay,
     {"Are you locked out?", "What's a doskey?", "A lockup, eh?",
      "We don't need any stinking doskeys!", "Yea, I ski."}},
    {{"TREE"}, ReplyKind::FiveWay,
     {"Make like one and leave!", "Your barking up the wrong one!",
      "...Four, five, six, seven...", "No thanks, I just ate one",
      "Sorry, you just can't branch out"}},
    {{"DATE"}, ReplyKind::FiveWay,
     {"Fresh!!", "Ick!  I hate the taste of them!", "OK - meet me behind the bleachers!",
      "Sorry - I'm doing my hair all night", "Yea, you are dated..."}},
    {{"DOSSHELL"}, ReplyKind::FiveWay,
     {"Can you hear the ocean with it?", "Is a dos like a turtle?",
      "I just can't seem to open that...", "You might think it is a little like dos hell",
      "You found the password!!" + std::string(9, ' ') + "NOT!"}},
    {{"CHKDSK"}, ReplyKind::FiveWay,
     {"Hmmm - it looks kinda crappy...", "OK - I put a check on it",
      "What does that mean, chunk disk?  Well, if you say so...", "It is chunked",
      "WOW!  It lookes like it just came out of an oven!"}},
    {{"VER"}, ReplyKind::FiveWay,
     {"From the ice ages, I think", "HA!! Almost as old as you!!!", "Ver. 1.00",
      "This version might be able to run Pong", "Not a very good one"}},
};

std::vector<std::string> strings(const prank::Strings& s)
{
    return {s.begin(), s.end()};
}

TEST(ReplyTable, RowsKindsAndTextsInOrder)
{
    ASSERT_EQ(std::size(prank::reply_table), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const prank::ReplyEntry& row = prank::reply_table[i];
        SCOPED_TRACE("row " + std::to_string(i + 1) + ", key " + expected[i].keys[0]);
        EXPECT_EQ(strings(row.keys), expected[i].keys);
        EXPECT_EQ(row.kind, expected[i].kind);
        EXPECT_EQ(strings(row.texts), expected[i].texts);
    }
}

} // namespace
