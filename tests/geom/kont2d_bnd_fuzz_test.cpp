// Seeded random mutations of a small corpus of boundary files fed to the boundary reader: it
// must never crash, hang or leak (the sanitizer build checks the last two), and whatever it
// returns must be a well-formed contour set.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "cycle/base/error.h"
#include "geom/kont2d.h"
#include "testkit/testkit.h"

namespace tarnwick {
namespace {

const std::vector<std::string>& corpus() {
    static const std::vector<std::string> files{
        "**BND 1\nX0 Y0 Z0\nX10 Y0 Z0\nX10 Y10 Z0\nX0 Y10 Z0\nX0 Y0 Z0\n**END\n"
        "**BND 2\nX2 Y2 Z0\nX2 Y4 Z0\nX4 Y4 Z0\nX4 Y2 Z0\nX2 Y2 Z0\n**END\n",
        "**BND 1 **WZ\nX0.5 Y0.25 Z3.000000\nX5.5 Y0.25 Z3.000000\nX5.5 Y4.0 Z3.0\n"
        "X0.5 Y0.25 Z3.0\n**END\n**BND 2 **WZ\nZ3.0005 Y10 X10\nZ3 Y10 X12\nZ3 Y12 X12\n**END\n",
        "comment\n**BND 7\n**NEXT\nX-1 Y-1 Z-2\nX1 Y-1 Z-2\nX1 Y1 Z-2\nX-1 Y1 Z-2\n"
        "**END\n**BND 8\nX0 Y0 Z5\nX3 Y3 Z5\nX3 Y0 Z5\nX0 Y3 Z5\nX0 Y0 Z5\n**END\n",
    };
    return files;
}

const std::vector<std::string>& fragments() {
    static const std::vector<std::string> pieces{
        "**BND 3\n", "**BND 9 **WZ\n", "**END\n", "\n", "X", "Y", "Z", "-", "+", ".", "e308",
        "1e-320", "nan", "inf", "-0", "99999999999999999999", "X1e308 Y-1e308 Z1e308\n",
        "Xnan Ynan Znan\n", "X0 Y0 Z0\n", "X0 Y0 Z0.02\n", std::string(1500, 'X') + "\n",
        "\t", " ", "**", "0x1p3", "1.5e", "\r\n",
    };
    return pieces;
}

std::string mutate(std::string text, std::mt19937& rng) {
    std::uniform_int_distribution<int> kind(0, 5);
    const int steps = 1 + static_cast<int>(rng() % 6);
    for (int s = 0; s < steps; ++s) {
        const std::size_t at = text.empty() ? 0 : rng() % (text.size() + 1);
        switch (kind(rng)) {
        case 0:  // flip a byte
            if (!text.empty()) text[at % text.size()] = static_cast<char>(rng() % 256);
            break;
        case 1:  // insert a fragment
            text.insert(at, fragments()[rng() % fragments().size()]);
            break;
        case 2:  // delete a range
            if (!text.empty()) text.erase(at % text.size(), 1 + rng() % 20);
            break;
        case 3:  // duplicate a range
            if (!text.empty()) {
                const std::size_t from = at % text.size();
                text.insert(at, text.substr(from, 1 + rng() % 60));
            }
            break;
        case 4:  // a digit changed
            for (std::size_t i = at; i < text.size(); ++i) {
                if (text[i] >= '0' && text[i] <= '9') {
                    text[i] = static_cast<char>('0' + rng() % 10);
                    break;
                }
            }
            break;
        default:  // truncate
            text.resize(at);
            break;
        }
    }
    return text;
}

void expect_well_formed(const kont2d_contour* set) {
    for (const kont2d_contour* o = set; o != nullptr; o = o->next) {
        ASSERT_GE(o->count, 1);  // cleaning may fold a degenerate block to one segment
        ASSERT_EQ(o->closed, 1);
        ASSERT_EQ(o->depth % 2, 0);
        const seg2& first = o->segments[0];
        const seg2& last = o->segments[o->count - 1];
        ASSERT_EQ(first.x1, last.x2);
        ASSERT_EQ(first.y1, last.y2);
        for (const kont2d_contour* i = o->first_island; i != nullptr; i = i->next) {
            ASSERT_GE(i->count, 1);
            ASSERT_EQ(i->depth, o->depth + 1);
        }
    }
}

TEST(Kont2dBndFuzz, MutatedFilesNeverBreakTheReader) {
    testkit::scratch_dir dir;
    std::mt19937 rng(20261214);
    int read = 0;
    for (int iteration = 0; iteration < 1500; ++iteration) {
        const std::string& seed = corpus()[rng() % corpus().size()];
        testkit::write_file("fuzz.bnd", mutate(seed, rng));
        (void)kont2d_set_exact_read(static_cast<int>(rng() % 2));
        const int orientation = rng() % 2 == 0 ? 1 : -1;
        const int z_mode = static_cast<int>(rng() % 3);
        kont2d_contour* set = kont2d_read_bnd("fuzz.bnd", orientation, z_mode);
        if (set != nullptr) {
            ++read;
            expect_well_formed(set);
            // What was read can be written and read again.
            kont2d_contour* copy = kont2d_copy_via_text(set, orientation);
            kont2d_free(copy);
            kont2d_free(set);
        }
        if (HasFatalFailure()) return;
    }
    (void)kont2d_set_exact_read(0);
    EXPECT_GT(read, 100);  // the mutations leave enough files readable to reach the nesting
}

}  // namespace
}  // namespace tarnwick
