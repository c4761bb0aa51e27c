// String lists: the first text fills the empty first node, later texts append in order, and
// the list is freed as a whole.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cycle/base/strlist.h"

namespace tarnwick {
namespace {

std::vector<std::string> texts(const strlist* l) {
    std::vector<std::string> out;
    for (; l != nullptr; l = l->next) out.emplace_back(l->text != nullptr ? l->text : "<none>");
    return out;
}

TEST(Strlist, EmptyListTakesFirstTextInItsNode) {
    strlist* l = strlist_new(nullptr);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(texts(l), (std::vector<std::string>{"<none>"}));
    EXPECT_EQ(strlist_append(l, "a"), 1);
    EXPECT_EQ(strlist_append(l, "b"), 1);
    EXPECT_EQ(strlist_append(l, ""), 1);
    EXPECT_EQ(texts(l), (std::vector<std::string>{"a", "b", ""}));
    strlist_free(l);
}

TEST(Strlist, CopiesAndBadArguments) {
    char text[] = "x";
    strlist* l = strlist_new(text);
    ASSERT_NE(l, nullptr);
    text[0] = 'y';
    EXPECT_EQ(strlist_append(l, text), 1);
    EXPECT_EQ(texts(l), (std::vector<std::string>{"x", "y"}));
    EXPECT_EQ(strlist_append(l, nullptr), -1);
    EXPECT_EQ(strlist_append(nullptr, "z"), -1);
    EXPECT_EQ(texts(l).size(), 2u);
    strlist_free(l);
    strlist_free(nullptr);
}

}  // namespace
}  // namespace tarnwick
