// Errors made of two sentences: the cause and what was written before it.
#include <gtest/gtest.h>

#include "stillbrook/model/Error.h"
#include "stillbrook/model/PlainError.h"

using namespace stillbrook;

namespace {

TEST(ErrorTest, TwoSentencesJoinOnOneLineWithAFullStopBetween) {
    struct Case {
        std::string first, second, joined;
    };
    const Case cases[] = {
        {"Database error: probe failure \u2014 INSERT INTO t(a) VALUES(?)\nON CONFLICT(a",
         "Imported 3 readings.",
         "Database error: probe failure \u2014 INSERT INTO t(a) VALUES(?) ON CONFLICT(a. Imported 3 "
         "readings."},
        {"The disk is full.", "2 stay.", "The disk is full. 2 stay."},
        {"Is it full?", "2 stay.", "Is it full? 2 stay."},
        {"line one\r\n\r\nline two \n", "Next.", "line one line two. Next."},
        {"ends with a space \nhere", "Next.", "ends with a space here. Next."},
        {"", "Only the second.", "Only the second."},
        {"Only the first", "", "Only the first."},
    };
    for (const auto& c : cases) EXPECT_EQ(joinSentences(c.first, c.second), c.joined) << c.first;

    const PartlyWrittenError error("Database error: locked \u2014 INSERT\nINTO",
                                   "Imported 1 reading before the failure.");
    EXPECT_EQ(PlainError::describe(error),
              "Database error: locked \u2014 INSERT INTO. Imported 1 reading before the failure.");
}

}  // namespace
