#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <unordered_set>

#include "stillbrook/model/JSON.h"
#include "stillbrook/model/Records.h"

using namespace stillbrook;

namespace {

// What every shared record promises: a value built without arguments survives
// the stored text unchanged, equal values hash alike, and stored text of the
// wrong shape reads as nothing.
template <typename T>
class EveryRecord : public ::testing::Test {};

using RecordTypes = ::testing::Types<TrackedApp, Folder, Keyword, ProposedAction, ChatMessage, StoreApp,
                                     CheckRecord, Listing, CellRunParams, JobDetail, Job, ChangeEntry>;
TYPED_TEST_SUITE(EveryRecord, RecordTypes);

TYPED_TEST(EveryRecord, DefaultValueSurvivesStoredText) {
    TypeParam value{};
    const std::string text = JSON::encode(value);
    EXPECT_NE(text, "null");
    EXPECT_EQ(JSON::decode<TypeParam>(text), value) << text;
}

TYPED_TEST(EveryRecord, EqualValuesHashAlike) {
    TypeParam a{};
    TypeParam b = a;
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::hash<TypeParam>{}(a), std::hash<TypeParam>{}(b));
    std::unordered_set<TypeParam> set{a, b};
    EXPECT_EQ(set.size(), 1u);
}

TYPED_TEST(EveryRecord, WrongShapesReadAsNothing) {
    for (const char* text : {"null", "", "[]", "\"x\"", "42", "{", "{}"}) {
        EXPECT_FALSE(JSON::decode<TypeParam>(std::string_view(text)))
            << text;  // every record has a required key
    }
    EXPECT_FALSE(JSON::decode<TypeParam>(std::nullopt));
}

}  // namespace
