// Seeded random mutations of small parameter and keyword files: the readers must neither
// crash nor hang nor overrun (the sanitizer build watches), and what they deliver must keep
// the lists' rules and the block's text fields terminated.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "cycle/base/cfg_block.h"
#include "cycle/base/param_list.h"
#include "cycle/base/pcf_scan.h"
#include "testkit/mutate.h"
#include "testkit/testkit.h"

namespace tarnwick {
namespace {

// Runs two groups of readers over 1500 mutated texts each and inspects what they deliver. A round
// picks a corpus text, mutates it, writes it to the scratch directory, loads it and walks the
// result. The keyword test also goes through the global block, so it resets that block before each
// way of filling it and once more at the end. The generators have fixed seeds, so their number
// sequence is the same in each run.
constexpr int fuzz_rounds = 1500;
const char fuzz_special[] = {'"', '\\', ':', '=', ';', '>', '\n', '\r', 26, '#', '*', ' ', '\t', 0, 'x'};

std::string mutate(std::string s, std::mt19937& rng) {
    // The explicit length keeps the zero byte and the 'x' behind it in the set; a view made from
    // the bare pointer would end at the zero.
    return testkit::mutate(std::move(s), rng,
                           {std::string_view(fuzz_special, sizeof fuzz_special)});
}

TEST(ReaderFuzz, ParameterFileScanner) {
    // The last literal is split after \x1a because a hex escape swallows all hex digits that
    // follow, and the c of the next name is one.
    const std::vector<std::string> corpus = {
        "; comment\n  speed      :=  10\n  path       :=  \"a\\\\b c\"\n",
        "a := part1 >\n  part2\n\"q n\" := \"x\\ty\" ; c\r\nb := 1 junk\n",
        "a := \"\"\nb := 2\x1a" "c := 3\n",
    };
    testkit::scratch_dir dir;
    std::mt19937 rng(20240611u);
    for (int round = 0; round < fuzz_rounds; ++round) {
        const std::string text = mutate(corpus[round % corpus.size()], rng);
        testkit::write_file("f.pcf", text);
        param_list* l = param_file_load(nullptr, "f.pcf", param_from_call_file);
        std::set<std::string> names;
        for (const param_list* n = l; n != nullptr; n = n->next) {
            ASSERT_NE(n->name[0], '\0');
            ASSERT_NE(n->value[0], '\0');
            ASSERT_LE(std::strlen(n->value), pcf_text_max);
            ASSERT_TRUE(names.insert(n->name).second) << "repeated name in round " << round;
            ASSERT_EQ(n->flag, param_from_call_file);
        }
        param_list_free(l);
    }
}

void expect_text_fields_terminated() {
    for (std::size_t i = 0; i < cfg_keyword_count; ++i) {
        // The search is limited to the field's own size, so a missing terminator is found without
        // reading into the neighbouring field.
        const cfg_keyword& r = cfg_keyword_table[i];
        if (r.type == cfg_storage::text) {
            ASSERT_NE(std::memchr(r.storage, 0, r.size), nullptr) << r.keyword;
        }
    }
}

TEST(ReaderFuzz, KeywordReaders) {
    const std::vector<std::string> corpus = {
        "# job\n*FRRADIUS 4\n*APPROX   text here\n*NCKO_X 0 1 0\n*HBND a.bnd\n",
        "*BND_LAYER a b c\r\n*TMP_DIR /t/x y # c\r\n*INCH 1\n*frtyp -2.9\n",
        "*MOD_NAME name\n*STARTPT 1 2\n*DLL_DIR d e\n*HBND 0\n\x1a*X 1\n",
    };
    testkit::scratch_dir dir;
    std::mt19937 rng(7u);
    for (int round = 0; round < fuzz_rounds; ++round) {
        const std::string text = mutate(corpus[round % corpus.size()], rng);
        testkit::write_file("f.CFG", text);
        g_cfg_block = cfg_block_record{};
        // Reading reports 1 whatever the mutation did to the text; damaged lines are no reason to
        // fail.
        ASSERT_EQ(cfg_read_file("f.CFG"), 1);
        expect_text_fields_terminated();
        // The first node of an empty string list exists with a null text, so the walk ends there
        // too.
        for (const strlist* n = cfg_boundary_names(); n != nullptr && n->text != nullptr;
             n = n->next) {
            ASSERT_NE(n->text[0], '0');
            ASSERT_NE(n->text[0], ' ');
        }
        // Cleared again so that the fields checked after cfg_apply_list come from the list and not
        // from cfg_read_file.
        g_cfg_block = cfg_block_record{};
        cfg_list* l = cfg_file_load(nullptr, "f.CFG", param_from_call_file);
        // A zero byte inside a value ends the stored text early, blanks before it included.
        const bool has_zero = text.find('\0') != std::string::npos;
        for (const cfg_list* n = l; n != nullptr; n = n->next) {
            const std::size_t vl = std::strlen(n->value);
            ASSERT_NE(n->name[0], '\0');
            ASSERT_LE(std::strlen(n->name), cfg_key_max);
            ASSERT_LE(vl, cfg_value_max);
            ASSERT_EQ(std::strpbrk(n->value, "\r\n\t#"), nullptr);
            if (vl > 0 && !has_zero) {
                ASSERT_NE(n->value[vl - 1], ' ');
            }
        }
        ASSERT_EQ(cfg_apply_list(l), 1);
        expect_text_fields_terminated();
        param_list_free(l);
    }
    g_cfg_block = cfg_block_record{};
}

}  // namespace
}  // namespace tarnwick
