// The KVX symbol table: numbering of objects and methods per scope, variables restored when a
// scope closes, the counters as variables, refusals; and the coordinate texts of objects.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cycle/base/mem.h"
#include "models/kvx_symbols.h"

namespace tarnwick {
namespace {

// Runs a symbol table through numbering, opening and closing of scopes, and setting of variables,
// and compares the texts that come back. Most checks hand a short-lived element to the table
// through one helper and read the index written into it. A test keeps one table from start to end,
// so an expected number depends on the calls before it and reordering lines changes the results.
// The last test needs no table: it chains arguments onto an element and parses them into
// coordinate texts.
struct symbol_elem {
    kvx_elem e{};
    explicit symbol_elem(char kind, const char* index = nullptr) {
        kvx_elem_clear(&e);
        e.kind = static_cast<std::uint16_t>(kind);
        e.index = str_dup(index);
    }
    ~symbol_elem() { kvx_elem_clear(&e); }
    // A copy would hold the same index and argument pointers, and both destructors would then
    // clear them.
    symbol_elem(const symbol_elem&) = delete;
    symbol_elem& operator=(const symbol_elem&) = delete;
};

// The index an object (or method) gets from the table.
std::string numbered(kvx_symbols* t, char kind = 'o', const char* index = nullptr) {
    symbol_elem o(kind, index);
    if (kind == 'o')
        (void)kvx_object_number(t, &o.e);
    else
        (void)kvx_method_number(t, &o.e);
    // The index is copied into the returned string before the destructor of o clears the element.
    return o.e.index != nullptr ? o.e.index : "<null>";
}

std::string get(const kvx_symbols* t, const char* name) {
    char* v = kvx_symbol_get(t, name);
    std::string s = v != nullptr ? v : "<none>";
    sys_free(v);
    return s;
}

TEST(KvxSymbols, NumbersObjectsPerScope) {
    kvx_symbols_owner t{kvx_symbols_new()};
    ASSERT_NE(t, nullptr);
    std::vector<std::string> outer;
    for (int i = 0; i < 10; ++i) outer.push_back(numbered(t.get()));
    EXPECT_EQ(outer, (std::vector<std::string>{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}));

    // A named object takes its place in the count; methods count apart.
    EXPECT_EQ(numbered(t.get(), 'o', "P7"), "P7");
    EXPECT_EQ(numbered(t.get(), 'm'), "1");
    ASSERT_EQ(kvx_scope_push(t.get()), 1);
    EXPECT_EQ(numbered(t.get()), "1");
    EXPECT_EQ(numbered(t.get()), "2");
    EXPECT_EQ(numbered(t.get(), 'm'), "1");
    ASSERT_EQ(kvx_scope_push(t.get()), 1);
    EXPECT_EQ(numbered(t.get()), "1");
    ASSERT_EQ(kvx_scope_pop(t.get()), 1);
    // The middle scope had given 1 and 2 before the inner one opened, so it goes on with 3.
    EXPECT_EQ(numbered(t.get()), "3");
    ASSERT_EQ(kvx_scope_pop(t.get()), 1);
    // Ten numbered objects and P7 make eleven, so the next one is 12.
    EXPECT_EQ(numbered(t.get()), "12");
    EXPECT_EQ(numbered(t.get(), 'm'), "2");
    // The outermost scope can't be closed: the call returns 0 and the level stays at 1.
    EXPECT_EQ(kvx_scope_pop(t.get()), 0);
    EXPECT_EQ(kvx_symbols_level(t.get()), 1);

    // Only objects take object numbers.
    symbol_elem value('v');
    EXPECT_EQ(kvx_object_number(t.get(), &value.e), 0);
    EXPECT_EQ(value.e.index, nullptr);
}

TEST(KvxSymbols, CounterSetByVariable) {
    kvx_symbols_owner t{kvx_symbols_new()};
    // The variable holds the number the next object will get, not the last one given.
    EXPECT_EQ(get(t.get(), kvx_object_counter_name), "1");
    EXPECT_EQ(kvx_symbol_set(t.get(), "objectCounter", "10"), 1);
    EXPECT_EQ(numbered(t.get()), "10");
    EXPECT_EQ(numbered(t.get()), "11");
    // Inside braces the counter starts at 1 and the outer count is kept for after the close.
    ASSERT_EQ(kvx_scope_push(t.get()), 1);
    EXPECT_EQ(kvx_symbol_set(t.get(), "objectCounter", "40"), 1);
    EXPECT_EQ(numbered(t.get()), "40");
    ASSERT_EQ(kvx_scope_pop(t.get()), 1);
    // The outer scope had given 10 and 11. The 40 set inside the braces is gone with its scope.
    EXPECT_EQ(numbered(t.get()), "12");
    EXPECT_EQ(kvx_symbol_set(t.get(), "methodCounter", "5"), 1);
    EXPECT_EQ(numbered(t.get(), 'm'), "5");
}

TEST(KvxSymbols, ScopesRestoreAndDropVariables) {
    kvx_symbols_owner t{kvx_symbols_new()};
    // A result of 0 here means the name was new. Refused calls return 0 too, so the result alone
    // doesn't tell the two apart.
    EXPECT_EQ(kvx_symbol_set(t.get(), "a", "outer"), 0);  // new
    EXPECT_EQ(kvx_symbol_set(t.get(), "a", "outer2"), 1);  // changed
    ASSERT_EQ(kvx_scope_push(t.get()), 1);
    EXPECT_EQ(kvx_symbol_set(t.get(), "a", "inner"), 1);
    // A second change in the same scope must not replace the value kept for the close, which is
    // still "outer2".
    EXPECT_EQ(kvx_symbol_set(t.get(), "a", "inner2"), 1);
    EXPECT_EQ(kvx_symbol_set(t.get(), "b", "only inside"), 0);
    ASSERT_EQ(kvx_scope_push(t.get()), 1);
    EXPECT_EQ(kvx_symbol_set(t.get(), "a", "deep"), 1);
    EXPECT_EQ(kvx_symbol_set(t.get(), "b", "deep b"), 1);
    EXPECT_EQ(get(t.get(), "a"), "deep");
    ASSERT_EQ(kvx_scope_pop(t.get()), 1);
    EXPECT_EQ(get(t.get(), "a"), "inner2");
    EXPECT_EQ(get(t.get(), "b"), "only inside");
    ASSERT_EQ(kvx_scope_pop(t.get()), 1);
    EXPECT_EQ(get(t.get(), "a"), "outer2");
    // A name first set inside a scope has no outer value to go back to, so closing the scope
    // removes it.
    EXPECT_EQ(get(t.get(), "b"), "<none>");
}

TEST(KvxSymbols, RefusalsAndClear) {
    kvx_symbols_owner t{kvx_symbols_new()};
    EXPECT_EQ(kvx_symbol_set(t.get(), "", "x"), 0);
    EXPECT_EQ(kvx_symbol_set(t.get(), nullptr, "x"), 0);
    // An empty or null value for an unknown name is refused and leaves no variable behind.
    EXPECT_EQ(kvx_symbol_set(t.get(), "a", ""), 0);
    EXPECT_EQ(kvx_symbol_set(t.get(), "a", nullptr), 0);
    EXPECT_EQ(get(t.get(), "a"), "<none>");
    EXPECT_EQ(kvx_symbol_get(t.get(), ""), nullptr);
    EXPECT_EQ(kvx_symbol_set(nullptr, "a", "b"), 0);
    EXPECT_EQ(kvx_scope_push(nullptr), 0);
    EXPECT_EQ(kvx_scope_pop(nullptr), 0);

    // The table is cleared with a scope still open, to show that the level goes back to 1 as well.
    ASSERT_EQ(kvx_scope_push(t.get()), 1);
    (void)kvx_symbol_set(t.get(), "a", "1");
    (void)numbered(t.get());
    kvx_symbols_clear(t.get());
    EXPECT_EQ(kvx_symbols_level(t.get()), 1);
    EXPECT_EQ(get(t.get(), "a"), "<none>");
    EXPECT_EQ(get(t.get(), kvx_object_counter_name), "<none>");
    EXPECT_EQ(numbered(t.get()), "1");
    // Scopes work without the counter variables: opening one makes them.
    ASSERT_EQ(kvx_scope_push(t.get()), 1);
    EXPECT_EQ(numbered(t.get()), "1");
    ASSERT_EQ(kvx_scope_pop(t.get()), 1);
    // The outer scope had given 1 before the push, and that count survives although the clear had
    // removed the counter variable.
    EXPECT_EQ(numbered(t.get()), "2");
    kvx_symbols_free(nullptr);
}

// Builds an element with the arguments (name, value or null).
struct arg_pair {
    const char* name;
    const char* value;
};

// The field axes is the expected bit mask of the axes that were read, and 0 when no argument
// counted.
struct coord_case {
    const char* name;
    std::vector<arg_pair> args;
    int axes;
    std::vector<std::string> x;  // the three parts of x
    std::string o;
};
void PrintTo(const coord_case& c, std::ostream* os) { *os << c.name; }

class KvxCoord : public ::testing::TestWithParam<coord_case> {};

TEST_P(KvxCoord, PartsWithDefaults) {
    const coord_case& p = GetParam();
    symbol_elem o('o');
    // Points at the slot for the next node, so nodes are appended in argument order without a
    // special case for the first.
    kvx_arg** link = &o.e.args;
    for (const arg_pair& a : p.args) {
        // Zeroed memory leaves next null, which ends the chain after the last node.
        auto* node = static_cast<kvx_arg*>(mem_alloc_zero(sizeof(kvx_arg)));
        node->name = str_dup(a.name);
        node->value = str_dup(a.value);
        *link = node;
        link = &node->next;
    }
    kvx_coord_text rec;
    // The default "3" fills each part of x that the argument leaves out: "/5/7" gives 3, 5, 7 and
    // "5//7" gives 5, 3, 7.
    kvx_coord_clear(&rec, "3", "", nullptr);
    EXPECT_EQ(kvx_coord_parse(&rec, &o.e), p.axes);
    EXPECT_EQ(std::vector<std::string>(std::begin(rec.part[0]), std::end(rec.part[0])), p.x);
    EXPECT_EQ(rec.o, p.o);
    // The & binds tighter than the ?:, so this expects "4" just when the y bit is set.
    EXPECT_EQ(rec.part[1][0], p.axes & kvx_coord_y ? "4" : "");
}

// It has more digits than a double can hold, so an equal result shows that the text is kept and
// not converted. It lives at namespace scope because the case stores a pointer into it.
const std::string long_number = "123456789.0123456789012345678901";

INSTANTIATE_TEST_SUITE_P(
    Cases, KvxCoord,
    ::testing::Values(
        coord_case{"EmptyStart", {{"x", "/5/7"}}, kvx_coord_x, {"3", "5", "7"}, ""},
        coord_case{"StartOnly", {{"x", "5"}}, kvx_coord_x, {"5", "3", "3"}, ""},
        coord_case{"EmptyEnd", {{"x", "5//7"}}, kvx_coord_x, {"5", "3", "7"}, ""},
        coord_case{"FourthPartIgnored", {{"x", "1/2/3/4"}}, kvx_coord_x, {"1", "2", "3"}, ""},
        coord_case{"ArcWithDirection", {{"o", "-"}, {"x", "/1/0"}, {"y", "4"}},
                   kvx_coord_x | kvx_coord_y, {"3", "1", "0"}, "-"},
        coord_case{"NoValuePassedOver", {{"x", nullptr}, {"z", nullptr}}, 0, {"3", "3", "3"}, ""},
        coord_case{"LongNamesPassedOver", {{"xx", "9"}, {"n", "9"}}, 0, {"3", "3", "3"}, ""},
        coord_case{"WholeNumberKept", {{"x", long_number.c_str()}}, kvx_coord_x,
                   {long_number, "3", "3"}, ""},
        coord_case{"ZOnly", {{"z", "/8"}}, kvx_coord_z, {"3", "3", "3"}, ""}));

}  // namespace
}  // namespace tarnwick
