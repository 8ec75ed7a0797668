// Errors made of two sentences: the cause and what was written before it.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "stillbrook/model/Error.h"
#include "stillbrook/model/PlainError.h"
#include "stillbrook/platform/FileError.h"

using namespace stillbrook;

namespace {

TEST(ErrorTest, TwoSentencesJoinOnOneLineWithAFullStopBetween) {
    struct Case {
        std::string first, second, joined;
    };
    // Line breaks, with any spaces around them, shrink to one space, and trailing ones vanish:
    // "line two \n" ends as "line two." A full stop is added only where the sentence has no
    // closing mark, so "Is it full?" keeps its question mark. If one side is empty, the other
    // stands alone without a stray space.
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

    // The exception takes the cause first and what was already written second, and describing it
    // follows the same joining rules, line break included.
    const PartlyWrittenError error("Database error: locked \u2014 INSERT\nINTO",
                                   "Imported 1 reading before the failure.");
    EXPECT_EQ(PlainError::describe(error),
              "Database error: locked \u2014 INSERT INTO. Imported 1 reading before the failure.");
}

// A file or folder failure is said with its place and its reason in a
// user's words, the standard library's as the program's own.
TEST(ErrorTest, AFileOrFolderFailureSaysWhereAndWhy) {
    // The library's exception is turned into the program's wording from its path and error code.
    // Its own text, "cannot create directories", does not appear.
    const std::filesystem::filesystem_error library("cannot create directories", "/dev/null/sub",
                                                    std::make_error_code(std::errc::not_a_directory));
    EXPECT_EQ(PlainError::describe(library),
              "Tessarine cannot use /dev/null/sub (a file stands where a folder should be).");
    struct Case {
        std::errc code;
        std::string sentence;
    };
    const Case cases[] = {
        {std::errc::no_space_on_device, "Tessarine cannot write the file /x/y (the disk is full)."},
        {std::errc::read_only_file_system, "Tessarine cannot write the file /x/y (the disk is read-only)."},
        {std::errc::permission_denied, "Tessarine cannot write the file /x/y (permission denied)."},
        {std::errc::is_a_directory, "Tessarine cannot write the file /x/y (it is a folder)."},
    };
    for (const auto& c : cases) {
        // The first argument is a verb phrase set into the sentence after "cannot", so it must
        // read well there. The code supplies the words in brackets, and the path also stays
        // available by itself.
        const FileError error = FileError::cannot("write the file", "/x/y", std::make_error_code(c.code));
        EXPECT_EQ(PlainError::describe(error), c.sentence);
        EXPECT_EQ(error.path(), "/x/y");
    }
}

// An error of no kind the program knows reaches a user as one plain
// sentence, and its own text goes to the log; the family's sentences stand.
TEST(ErrorTest, AnErrorOfNoKnownKindIsAPlainSentenceAndItsTextIsLogged) {
    // Static storage lets the handler reach the list without a capture. The list is cleared
    // because it would outlive one run of the test if the test is repeated in the same process.
    static std::vector<std::string> logged;
    logged.clear();
    PlainError::setForeignTextLog([](const std::string& text) { logged.push_back(text); });
    EXPECT_EQ(PlainError::describe(std::runtime_error("basic_string::_M_create")),
              PlainError::unexpectedSentence);
    EXPECT_EQ(PlainError::describeAfterPart(std::out_of_range("vector::_M_range_check")),
              PlainError::unexpectedSentence);
    EXPECT_EQ(PlainError::describe(std::make_exception_ptr(std::logic_error("no handler"))),
              PlainError::unexpectedSentence);
    // A refusal is meant for the user, so its text is shown as it is. It is also missing from the
    // expected log below, which holds just the three foreign texts, in call order.
    EXPECT_EQ(PlainError::describe(RefusalError("Pick an app first.")), "Pick an app first.");
    // Taking the handler away before the check keeps errors described by later tests out of this
    // list.
    PlainError::setForeignTextLog(nullptr);
    EXPECT_EQ(logged,
              (std::vector<std::string>{"basic_string::_M_create", "vector::_M_range_check", "no handler"}));
}

}  // namespace
