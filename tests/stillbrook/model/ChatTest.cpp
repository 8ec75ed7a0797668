/*
 * Covers the actions proposed in a chat and the messages that carry them, mostly by building a
 * value, encoding it and decoding it again. Optional fields that are unset leave no key in the
 * JSON, and a null read back counts as unset. Decoding is all or nothing: one bad action fails the
 * list or message around it. An action's id is derived from its fields, so equal proposals share
 * an id, which the applying test relies on.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "stillbrook/model/ChatMessage.h"
#include "stillbrook/model/JSON.h"

using namespace stillbrook;
using nlohmann::json;

namespace {

ProposedAction action(std::string kind) {
    ProposedAction a;
    a.kind = std::move(kind);
    return a;
}

TEST(ProposedAction, KindOnlyEncodesOnlyKind) {
    ProposedAction a = action("check");
    EXPECT_EQ(a.applied, std::nullopt);
    EXPECT_EQ(JSON::encode(a), R"({"kind":"check"})");
}

TEST(ProposedAction, IdJoinsFieldsWithColons) {
    // The id joins kind, label, keywordId, storefront and text with four colons, and an unset
    // field leaves its place empty. That keeps positions fixed: "set_term::42:de:fotobearbeitung"
    // has an empty label between the first two colons.
    EXPECT_EQ(action("check").id(), "check::::");
    ProposedAction add = action("add_keyword");
    add.label = "photo editor";
    EXPECT_EQ(add.id(), "add_keyword:photo editor:::");
    ProposedAction set = action("set_term");
    set.keywordId = 42;
    set.storefront = "de";
    set.text = "fotobearbeitung";
    EXPECT_EQ(set.id(), "set_term::42:de:fotobearbeitung");
    // The applied flag counts for equality but not for the id, so a proposal can still be found by
    // its id after it has been carried out.
    ProposedAction applied = set;
    applied.applied = true;
    EXPECT_EQ(applied.id(), set.id());
    EXPECT_NE(applied, set);
}

TEST(ProposedAction, JsonTextAndDecoding) {
    ProposedAction set = action("set_term");
    set.keywordId = 42;
    set.storefront = "de";
    set.text = "a/b";
    set.applied = true;
    EXPECT_EQ(JSON::encode(set),
              R"({"applied":true,"keywordId":42,"kind":"set_term","storefront":"de","text":"a/b"})");
    EXPECT_EQ(ProposedAction::fromJson(set.toJson()), set);

    auto checkOnly = ProposedAction::fromJson(json::parse(R"({"kind":"check"})"));
    ASSERT_TRUE(checkOnly);
    EXPECT_EQ(*checkOnly, action("check"));
    auto withNulls = ProposedAction::fromJson(json::parse(R"({"kind":"check","label":null,"applied":null})"));
    ASSERT_TRUE(withNulls);
    EXPECT_EQ(*withNulls, action("check"));

    // One text per kind of refusal: no kind, a kind that is not text, a number given as text, 1 in
    // place of true, and a value that is not an object.
    for (const char* bad : {R"({"label":"x"})", R"({"kind":3})", R"({"kind":"check","keywordId":"4"})",
                            R"({"kind":"check","applied":1})", R"("check")"}) {
        EXPECT_FALSE(ProposedAction::fromJson(json::parse(bad))) << bad;
    }
}

TEST(ProposedAction, StoredListIsReadWholeOrEmpty) {
    auto list = ProposedAction::listFromText(R"([{"kind":"check"},{"kind":"add_keyword","label":"x"}])");
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1].label, "x");
    // The first action here is valid, yet it is dropped along with the second, which has no kind.
    // A caller therefore sees either the complete stored list or an empty one.
    EXPECT_TRUE(ProposedAction::listFromText(R"([{"kind":"check"},{"label":"x"}])").empty());
    EXPECT_TRUE(ProposedAction::listFromText(std::nullopt).empty());
    EXPECT_TRUE(ProposedAction::listFromText("not json").empty());
    EXPECT_TRUE(ProposedAction::listFromText(R"({"kind":"check"})").empty());
    EXPECT_EQ(JSON::write(ProposedAction::listToJson({})), "[]");
}

TEST(ProposedAction, ApplyingMarksEveryActionWithTheSameId) {
    ProposedAction a = action("add_keyword");
    a.label = "photo editor";
    ProposedAction other = action("add_keyword");
    other.label = "photo filter";
    std::vector<ProposedAction> actions{a, other, a};
    // The id is taken before the loop and compared as text, so the first and third entries match,
    // being copies of one action, while the different label keeps the second apart.
    const std::string appliedId = a.id();
    for (auto& item : actions) {
        if (item.id() == appliedId) item.applied = true;
    }
    EXPECT_EQ(actions[0].applied, true);
    EXPECT_EQ(actions[1].applied, std::nullopt);
    EXPECT_EQ(actions[2].applied, true);
}

TEST(ChatMessage, JsonRoundTripAndStrictness) {
    ProposedAction add = action("add_keyword");
    add.label = "photo editor";
    ChatMessage message{
        3, 1, "board", "assistant", "Try these.", {add, action("check")}, "2025-03-14T09:26:53Z"};
    EXPECT_EQ(
        JSON::encode(message),
        R"({"actions":[{"kind":"add_keyword","label":"photo editor"},{"kind":"check"}],"appId":1,)"
        R"("created":"2025-03-14T09:26:53Z","id":3,"role":"assistant","scope":"board","text":"Try these."})");
    EXPECT_EQ(ChatMessage::fromJson(json::parse(JSON::encode(message))), message);
    for (const char* key : {"id", "appId", "scope", "role", "text", "actions", "created"}) {
        json j = message.toJson();
        j.erase(key);
        EXPECT_FALSE(ChatMessage::fromJson(j)) << key;
    }
    json badAction = message.toJson();
    // The second action loses its kind, and that failure reaches up through the list to refuse the
    // whole message.
    badAction["actions"][1].erase("kind");
    EXPECT_FALSE(ChatMessage::fromJson(badAction));
}

}  // namespace
