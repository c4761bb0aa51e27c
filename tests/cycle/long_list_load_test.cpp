// Long parameter and keyword files loaded onto lists that already hold entries: the list that
// a file load builds is compared with a plain model of the list rules (parameters newest
// first, a repeated name updated in place with the new flag; keywords appended in file
// order, repeats kept), on seeded files with many repeated names.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "cycle/base/cfg_block.h"
#include "cycle/base/param_list.h"
#include "testkit/testkit.h"

namespace tarnwick {
namespace {

struct entry {
    std::string name;
    std::string value;
    std::uint16_t flag;
    bool operator==(const entry&) const = default;
};
using long_entries = std::vector<entry>;

void PrintTo(const entry& e, std::ostream* os) {
    *os << e.name << "=" << e.value << "/" << e.flag;
}

long_entries long_list_entries(const param_list* list) {
    long_entries out;
    for (const param_list* n = list; n != nullptr; n = n->next) out.push_back({n->name, n->value, n->flag});
    return out;
}

struct list_owner {
    param_list* list = nullptr;
    ~list_owner() { param_list_free(list); }
};

// The parameter rules on a plain vector in list order.
void model_param_add(long_entries& model, const std::string& name, const std::string& value,
                     std::uint16_t flag) {
    const auto it = std::find_if(model.begin(), model.end(),
                                 [&](const entry& e) { return e.name == name; });
    if (it != model.end()) {
        it->value = value;
        it->flag = flag;
    } else {
        model.insert(model.begin(), entry{name, value, flag});
    }
}

// count entries over names drawn from a pool of distinct names, so that most names repeat.
std::vector<std::pair<std::string, std::string>> seeded_entries(unsigned seed, int count,
                                                                int distinct) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> pick(0, distinct - 1);
    std::vector<std::pair<std::string, std::string>> out;
    for (int i = 0; i < count; ++i) {
        out.emplace_back("p" + std::to_string(pick(rng)), "v" + std::to_string(i));
    }
    return out;
}

TEST(LongListLoad, ParameterFileOntoAListFollowsTheListRules) {
    testkit::scratch_dir dir;
    list_owner l;
    long_entries model;
    // Names already in the list, some of which the files repeat.
    for (const char* name : {"p3", "other", "p17"}) {
        l.list = param_set(l.list, name, "set", param_from_module);
        model_param_add(model, name, "set", param_from_module);
    }
    // Two files in turn, the second with more names than the first, so that the second
    // load starts from a long list.
    const std::uint16_t flags[] = {param_from_def_file, param_from_call_file};
    const int counts[] = {3000, 9000};
    const int distinct[] = {700, 2500};
    for (int f = 0; f < 2; ++f) {
        std::string text;
        for (const auto& [name, value] : seeded_entries(17u + f, counts[f], distinct[f])) {
            text += "  " + name + "  :=  " + value + "\n";
            model_param_add(model, name, value, flags[f]);
        }
        testkit::write_file("job.pcf", text);
        l.list = param_file_load(l.list, "job.pcf", flags[f]);
        ASSERT_EQ(long_list_entries(l.list), model) << "after file " << f;
    }
}

TEST(LongListLoad, ParameterFileUpdatesTheFrontNodeOfARepeatedName) {
    // A list that holds a name twice is not made by these operations, but a load must still
    // update the node that a walk from the front finds, as param_set does.
    testkit::scratch_dir dir;
    list_owner l;
    l.list = param_node_new("a", "back", param_from_def_file);
    param_list* front = param_node_new("a", "front", param_from_def_file);
    ASSERT_NE(l.list, nullptr);
    ASSERT_NE(front, nullptr);
    front->next = l.list;
    l.list = front;
    testkit::write_file("job.pcf", "a := 1\nb := 2\na := 3\n");
    l.list = param_file_load(l.list, "job.pcf", param_from_call_file);
    EXPECT_EQ(long_list_entries(l.list), (long_entries{{"b", "2", param_from_call_file},
                                             {"a", "3", param_from_call_file},
                                             {"a", "back", param_from_def_file}}));
}

TEST(LongListLoad, KeywordFileAppendsInFileOrderAfterTheList) {
    testkit::scratch_dir dir;
    list_owner l;
    long_entries model;
    for (const char* key : {"*APT", "*HBND"}) {
        l.list = cfg_list_add(l.list, key, "first", param_from_module);
        model.push_back({key, "first", param_from_module});
    }
    std::string text;
    for (const auto& [name, value] : seeded_entries(5u, 6000, 40)) {
        const std::string key = "*HBND_" + name;
        text += key + " " + value + "\n";
        model.push_back({key, value, param_from_call_file});
    }
    testkit::write_file("job.CFG", text);
    // Twice: the second load appends the same entries again behind the first.
    const long_entries once = model;
    for (std::size_t i = 2; i < once.size(); ++i) model.push_back(once[i]);
    l.list = cfg_file_load(l.list, "job.CFG", param_from_call_file);
    l.list = cfg_file_load(l.list, "job.CFG", param_from_call_file);
    EXPECT_EQ(long_list_entries(l.list), model);
    // The list stays usable for single appends at its end.
    l.list = cfg_list_add(l.list, "*LAST", nullptr, param_from_module);
    model.push_back({"*LAST", "", param_from_module});
    EXPECT_EQ(long_list_entries(l.list), model);
}

}  // namespace
}  // namespace tarnwick
