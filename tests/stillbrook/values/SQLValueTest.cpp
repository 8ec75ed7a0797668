/*
 * Pins down how one database value converts to an integer, a real, text or null, and how a row
 * finds such values by column name. The value tests put inputs of each kind through the typed
 * accessors, where an empty optional means that no conversion exists. The row tests build on those
 * rules, since a lookup by name hands back a value or converts it. Nothing is shared between the
 * tests and no database is opened, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>
#include <unordered_set>

#include "stillbrook/values/Row.h"
#include "stillbrook/values/SQLValue.h"

using namespace stillbrook;

namespace {

// One row of the integer table; an empty `expected` means the value must refuse to become an
// integer, which is different from giving 0.
struct IntCase {
    SQLValue value;
    std::optional<std::int64_t> expected;
};

// Text converts only when all of it is an optional single sign and decimal digits within the
// 64-bit range, so a space, a point or an exponent refuses it. A real drops its fraction toward
// zero: -2.9 gives -2, not -3. The two limits differ for reals: -2^63 is the lowest integer and
// converts, while 2^63 is one past the highest and gives nothing.
TEST(SQLValue, IntAccessorTable) {
    const IntCase cases[] = {
        {SQLValue(42), 42},
        {SQLValue(std::int64_t(-7)), -7},
        {SQLValue("42"), 42},
        {SQLValue("+12"), 12},
        {SQLValue("-42"), -42},
        {SQLValue("007"), 7},
        {SQLValue("9223372036854775807"), std::numeric_limits<std::int64_t>::max()},
        {SQLValue("-9223372036854775808"), std::numeric_limits<std::int64_t>::min()},
        {SQLValue("9223372036854775808"), std::nullopt},   // one past the range
        {SQLValue("99999999999999999999"), std::nullopt},  // twenty 9s
        {SQLValue("12a"), std::nullopt},
        {SQLValue("4.2"), std::nullopt},
        {SQLValue(" 42"), std::nullopt},
        {SQLValue("42 "), std::nullopt},
        {SQLValue(""), std::nullopt},
        {SQLValue("+"), std::nullopt},
        {SQLValue("-"), std::nullopt},
        {SQLValue("+-1"), std::nullopt},
        {SQLValue("1e3"), std::nullopt},
        {SQLValue("true"), std::nullopt},
        {SQLValue(2.9), 2},
        {SQLValue(-2.9), -2},
        {SQLValue(0.5), 0},
        {SQLValue(std::numeric_limits<double>::quiet_NaN()), std::nullopt},
        {SQLValue(std::numeric_limits<double>::infinity()), std::nullopt},
        {SQLValue(1e19), std::nullopt},  // beyond the 64-bit range
        {SQLValue(-9223372036854775808.0), std::numeric_limits<std::int64_t>::min()},
        {SQLValue(9223372036854775808.0), std::nullopt},
        {SQLValue(), std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.value.int_(), c.expected) << "value " << c.value.string().value_or("<null>");
    }
}

// Integers widen to a real, but text gives nothing even when it looks numeric, unlike the integer
// accessor, which does parse text.
TEST(SQLValue, DoubleAccessor) {
    EXPECT_EQ(SQLValue(3).double_(), 3.0);
    EXPECT_EQ(SQLValue(2.5).double_(), 2.5);
    EXPECT_EQ(SQLValue("4.2").double_(), std::nullopt);  // text is not parsed
    EXPECT_EQ(SQLValue().double_(), std::nullopt);
}

// A real's text keeps a point or an exponent, so 2.0 reads "2.0" and can't be mistaken for the
// integer 2. The table fixes where the notation switches: 1e15 is written out and 1e16 is not;
// 0.0001 is written out and 0.00001 is not.
TEST(SQLValue, StringAccessorWritesShortestRoundTripText) {
    const std::pair<SQLValue, std::optional<std::string>> cases[] = {
        {SQLValue(12), "12"},
        {SQLValue(-5), "-5"},
        {SQLValue(2.0), "2.0"},
        {SQLValue(0.5), "0.5"},
        {SQLValue(-0.25), "-0.25"},
        {SQLValue(0.1), "0.1"},
        {SQLValue(1.0 / 3.0), "0.3333333333333333"},
        {SQLValue(1e20), "1e+20"},
        {SQLValue(1e16), "1e+16"},
        {SQLValue(1e15), "1000000000000000.0"},
        {SQLValue(123456.0), "123456.0"},
        {SQLValue(-123.456), "-123.456"},
        {SQLValue(0.0001), "0.0001"},
        {SQLValue(0.00001), "1e-05"},
        {SQLValue(0.0), "0.0"},
        {SQLValue("text"), "text"},
        {SQLValue(""), ""},
        {SQLValue(), std::nullopt},
    };
    for (const auto& [value, expected] : cases) EXPECT_EQ(value.string(), expected);
    // Every real's text reads back as the same double.
    for (double d : {0.1, 2.0 / 3.0, 123456.789, 0.000123, 5e-324, 1.7976931348623157e308, -2.5e-7}) {
        // Compared exactly, without a tolerance, because one lost digit would change the stored
        // number. The list includes the smallest subnormal and the largest finite double.
        EXPECT_EQ(std::strtod(SQLValue(d).string()->c_str(), nullptr), d);
    }
}

TEST(SQLValue, IsNullOnlyForNull) {
    EXPECT_TRUE(SQLValue().isNull());
    EXPECT_TRUE(SQLValue(std::nullopt).isNull());
    EXPECT_FALSE(SQLValue(0).isNull());
    EXPECT_FALSE(SQLValue(0.0).isNull());
    EXPECT_FALSE(SQLValue("").isNull());
}

// A bool becomes an integer, a float becomes a real, and an optional becomes its content or null.
TEST(SQLValue, BindableConversions) {
    EXPECT_EQ(SQLValue(true), SQLValue(1));
    EXPECT_EQ(SQLValue(false), SQLValue(0));
    EXPECT_EQ(SQLValue(true).kind(), SQLValue::Kind::int_);
    EXPECT_EQ(SQLValue(3.5f).kind(), SQLValue::Kind::real);
    EXPECT_EQ(SQLValue(std::string("a")).kind(), SQLValue::Kind::text);
    EXPECT_EQ(SQLValue(std::optional<int>()), SQLValue());
    EXPECT_EQ(SQLValue(std::optional<int>(4)), SQLValue(4));
    EXPECT_EQ(SQLValue(std::optional<std::string>("x")), SQLValue("x"));
    EXPECT_EQ(SQLValue(std::optional<bool>(true)), SQLValue(1));
    // Both kinds of empty optional still take a place in the list, so later arguments keep their
    // positions.
    SQLArguments args{1, 2.5, "t", std::nullopt, std::optional<double>()};
    ASSERT_EQ(args.size(), 5u);
    EXPECT_TRUE(args[3].isNull());
    EXPECT_TRUE(args[4].isNull());
}

// The kind is part of equality, so 1, 1.0 and "1" are three different values.
TEST(SQLValue, ComparesAndHashesByCaseAndPayload) {
    EXPECT_NE(SQLValue(1), SQLValue(1.0));
    EXPECT_NE(SQLValue(1), SQLValue("1"));
    EXPECT_EQ(SQLValue("a"), SQLValue(std::string("a")));
    std::unordered_set<SQLValue> set{SQLValue(1), SQLValue(1.0), SQLValue("1"), SQLValue(), SQLValue(1)};
    // Five values go in, but the second integer 1 is a duplicate, which leaves four.
    EXPECT_EQ(set.size(), 4u);
}

TEST(Row, AccessorsByColumnName) {
    Row row{{"i", 2},          {"r", 0.5},        {"t1", "1"}, {"ty", "yes"},
            {"ttrue", "true"}, {"n", SQLValue()}, {"x", "4.2"}};
    // A column that isn't there reads as null instead of failing; `has` is what tells it from a
    // column holding null.
    EXPECT_TRUE(row["missing"].isNull());
    EXPECT_EQ(row["i"], SQLValue(2));
    EXPECT_EQ(row.str("missing"), std::nullopt);
    EXPECT_EQ(row.str("i"), "2");
    EXPECT_EQ(row.int_("t1"), 1);
    EXPECT_EQ(row.int_("n"), std::nullopt);
    EXPECT_EQ(row.dbl("x"), std::nullopt);
    EXPECT_EQ(row.dbl("i"), 2.0);
    EXPECT_EQ(row.dbl("missing"), std::nullopt);

    // The flags agree with reading an integer and testing it for nonzero: 2 and "1" are true, 0.5
    // truncates to 0, and "yes" and "true" are no integers, so they are false.
    const std::pair<const char*, bool> flags[] = {{"i", true},       {"r", false},     {"t1", true},
                                                  {"ty", false},     {"ttrue", false}, {"n", false},
                                                  {"missing", false}};
    for (const auto& [column, expected] : flags) EXPECT_EQ(row.bool_(column), expected) << column;
}

TEST(Row, EqualityIgnoresColumnOrderAndFirstOfARepeatedNameCounts) {
    Row row{{"a", 1}, {"b", "x"}};
    EXPECT_EQ(row, (Row{{"b", "x"}, {"a", 1}}));
    EXPECT_NE(row, (Row{{"a", 1}, {"b", "y"}}));
    EXPECT_NE(row, (Row{{"a", 1}, {"c", "x"}}));
    EXPECT_NE(row, (Row{{"a", 1}}));
    EXPECT_NE(row, (Row{{"a", 1}, {"b", "x"}, {"c", SQLValue()}}));  // a null column is still a column
    EXPECT_EQ(Row{}, (Row{}));
    EXPECT_NE(Row{}, (Row{{"a", SQLValue()}}));

    // The second "a" is dropped, not stored behind the first, so the size is 1 and the value stays
    // 1.
    Row repeated{{"a", 1}, {"a", 2}};
    EXPECT_EQ(repeated.size(), 1u);
    EXPECT_EQ(repeated.int_("a"), 1);
    EXPECT_TRUE(repeated.has("a"));
    EXPECT_FALSE(repeated.has("b"));
    EXPECT_FALSE(Row{}.has("a"));
    EXPECT_TRUE(Row{}["a"].isNull());
}

// Rows can share one list of names and hold only their values, matched to the names by position.
TEST(Row, RowsSharingTheirNamesCompareByValue) {
    auto names = std::make_shared<const Row::Names>(Row::Names{"id", "name"});
    Row first(names, {SQLValue(1), SQLValue("a")});
    Row same(names, {SQLValue(1), SQLValue("a")});
    Row other(names, {SQLValue(2), SQLValue("a")});
    EXPECT_EQ(first, same);
    EXPECT_NE(first, other);
    // Equality must not depend on sharing the list: this row has its own names, in another order.
    EXPECT_EQ(first, (Row{{"name", "a"}, {"id", 1}}));
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first.name(0), "id");
    EXPECT_EQ(first.value(1), SQLValue("a"));
    EXPECT_EQ(other.str("name"), "a");
    EXPECT_TRUE(other["missing"].isNull());
}

}  // namespace
