// Seeded random mutations of small BND files: the reader must neither crash nor hang nor
// overrun (the sanitizer build watches), and what it delivers must keep the record's rules:
// closed segment chains inside their boxes, islands that are members of the chain, centre
// lines within their limit, and ascending intervals within the guide's range.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "curves/pcurve.h"
#include "models/boundary.h"
#include "testkit/bnd_text.h"
#include "testkit/mutate.h"
#include "testkit/testkit.h"

namespace tarnwick {
namespace {

// Feeds randomly damaged BND texts to the boundary reader and checks what it delivers. Each round
// mutates one text of a small corpus, writes it to a file and reads it plain or nested, with or
// without shrink and contact. A chain that is returned goes through check_chain first, and its
// outer boundaries are then cut with a slanting guide curve whose intervals are checked. Texts the
// reader refuses are skipped, and a count at the end makes sure that enough were read.
constexpr int bnd_fuzz_rounds = 1200;
// Characters of the format itself, so that mutated files stay close to valid ones. There is no
// closing zero, which is why sizeof gives the exact length below.
const char bnd_special[] = {'*', 'X', 'Y', 'Z', '-', '+', '.', 'e', ' ', '\t', '\r', '\n', '0', '9', 'B', 'N', 'D', 'E'};
// Whole pieces that single characters rarely form, such as a number too large for a double (1e400)
// and "nan".
const char* const words[] = {"**BND 1\n", "**END\n", "**CLN 1\n", "**NEXT\n", "X", "Y-", "Z 1e400", "nan", "\r\n"};

std::string mutate(std::string s, std::mt19937& rng) {
    return testkit::mutate(std::move(s), rng,
                           {std::string_view(bnd_special, sizeof bnd_special), words, 6, 60});
}

// A failed ASSERT leaves only this function, not the calling test, which goes on with its round.
void check_chain(boundary_rec* chain, double shrink) {
    std::vector<const boundary_rec*> all;
    // All members are collected first, because an island may stand anywhere in the chain, before
    // or after the boundary that links to it.
    for (const boundary_rec* b = chain; b != nullptr; b = b->next) all.push_back(b);
    for (const boundary_rec* b : all) {
        ASSERT_GE(b->segment_count, 1);
        ASSERT_NE(b->segments, nullptr);
        ASSERT_LE(b->cln_count, bnd_cln_max_points);
        ASSERT_TRUE(b->cln_count == 0 || b->cln_points != nullptr);
        for (std::int32_t i = 0; i < b->segment_count; ++i) {
            const seg2& s = b->segments[i];
            ASSERT_TRUE(std::isfinite(s.x1) && std::isfinite(s.y1) && std::isfinite(s.x2) && std::isfinite(s.y2));
            // The last segment is followed by the first: with 4 segments, index 3 compares with 0,
            // so the chain must close.
            const seg2& n = b->segments[(i + 1) % b->segment_count];
            ASSERT_LT(std::fabs(s.x2 - n.x1), 1e-5) << "shrink " << shrink;
            ASSERT_LT(std::fabs(s.y2 - n.y1), 1e-5) << "shrink " << shrink;
            // Checking the end points is enough, since each start was just found within 1e-5 of
            // the end before it.
            ASSERT_GE(s.x2, b->xmin);
            ASSERT_LE(s.x2, b->xmax);
            ASSERT_GE(s.y2, b->ymin);
            ASSERT_LE(s.y2, b->ymax);
        }
        for (const boundary_island_link* l = b->islands; l != nullptr; l = l->next) {
            // The link must point to a member of this chain before the next line reads through it.
            ASSERT_NE(std::find(all.begin(), all.end(), l->island), all.end());
            ASSERT_EQ(l->island->outer, 0);
        }
    }
}

TEST(BndFuzz, MutatedFilesKeepTheRecordRules) {
    using testkit::bnd_block;
    using testkit::bnd_square;
    const std::vector<std::string> corpus = {
        bnd_block(1, bnd_square(0, 0, 100)) + bnd_block(2, bnd_square(40, 40, 10, false)),
        bnd_block(1, {{0, 0}, {10, 0}, {10, 5}, {5, 5}, {5, 10}, {0, 10}}) + "**CLN 1\nX1 Y1 Z0\nX2 Y2 Z0\n**END\n",
        "**BND 1 **WZ\r\nX0 Y0 Z1\r\nY7\r\n**NEXT\r\nX7\r\nX0 Y0\r\n**END\r\n**BND 2\r\nX1 Y1\r\nX2 Y1\r\nX2 Y2\r\n**END\r\n",
        bnd_block(1, bnd_square(0, 0, 10)) + bnd_block(2, bnd_square(5, 5, 10)) + bnd_block(3, bnd_square(20, 0, 3)),
    };
    testkit::scratch_dir dir;
    // The fixed seed lets a failing round be repeated.
    std::mt19937 rng(20240923u);
    const vec3 a{-20, 3, 0}, e{130, 47, 0};
    const owner<profile_curve, pcurve_free_list> guide(pcurve_from_points(&a, &e));
    ASSERT_NE(guide, nullptr);
    int read = 0;
    for (int round = 0; round < bnd_fuzz_rounds; ++round) {
        const std::string text = mutate(corpus[static_cast<std::size_t>(round) % corpus.size()], rng);
        testkit::write_file("f.bnd", text);
        // The periods 3 and 5 share no factor, so each pairing of shrink and contact comes up
        // within 15 rounds; round 0 has both.
        const double shrink = round % 3 == 0 ? 0.5 : 0.0;
        const double contact = round % 5 == 0 ? 0.3 : 0.0;
        const boundary_owner chain(round % 4 == 1 ? boundary_read_nested("f.bnd", contact, shrink, 1)
                                                  : boundary_read("f.bnd", contact, shrink));
        if (!chain) continue;
        ++read;
        check_chain(chain.get(), shrink);
        for (boundary_rec* b = chain.get(); b != nullptr; b = b->next) {
            if (b->outer == 0) continue;
            const int n = boundary_cut_intervals(b, guide.get());
            // A negative count means that no cut was made, so there are no intervals to check.
            if (n < 0) continue;
            ASSERT_EQ(n, b->interval_count);
            for (std::int32_t i = 0; i < b->interval_count; ++i) {
                const boundary_interval& v = b->intervals[i];
                ASSERT_LE(v.from, v.to) << "round " << round;
                ASSERT_GE(v.from, guide->start);
                ASSERT_LE(v.to, guide->end);
                if (i > 0) {
                    // Neighbouring intervals may touch, and 1e-9 allows for rounding.
                    ASSERT_LE(b->intervals[i - 1].to, v.from + 1e-9) << "round " << round;
                }
            }
        }
    }
    // More than 400 of the 1200 texts must be read; otherwise the checks above would hardly have
    // run.
    EXPECT_GT(read, bnd_fuzz_rounds / 3);
}

}  // namespace
}  // namespace tarnwick
