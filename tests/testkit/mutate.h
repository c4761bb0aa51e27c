// Seeded mutation of reader inputs for the fuzz tests: each round makes 1 to 8 edits — a byte
// replaced, a special character inserted, a run erased, a run repeated, one of the format's words
// inserted (when it has any), a long run of one special character inserted.
#pragma once

#include <cstddef>
#include <random>
#include <span>
#include <string>
#include <string_view>

namespace testkit {

struct mutation_alphabet {
    std::string_view special;                // characters the format gives meaning to
    std::span<const char* const> words{};    // whole tokens of the format
    std::size_t erase_max = 4;               // longest erased run
    std::size_t repeat_max = 40;             // longest repeated run (exclusive)
    std::size_t long_run_max = 300;          // longest inserted run (exclusive)
};

inline std::string mutate(std::string s, std::mt19937& rng, const mutation_alphabet& a) {
    const auto special = [&] { return a.special[rng() % a.special.size()]; };
    const int edits = 1 + static_cast<int>(rng() % 8);
    for (int e = 0; e < edits; ++e) {
        const std::size_t pos = s.empty() ? 0 : rng() % (s.size() + 1);
        switch (rng() % (a.words.empty() ? 5 : 6)) {
            case 0:
                if (pos < s.size()) s[pos] = static_cast<char>(rng() % 256);
                break;
            case 1:
                s.insert(pos, 1, special());
                break;
            case 2:
                if (pos < s.size()) s.erase(pos, 1 + rng() % a.erase_max);
                break;
            case 3: {
                const std::size_t len = rng() % a.repeat_max;
                if (pos < s.size()) s.insert(pos, s.substr(pos, len));
                break;
            }
            case 4:
                if (!a.words.empty()) {
                    s.insert(pos, a.words[rng() % a.words.size()]);
                    break;
                }
                [[fallthrough]];
            default: {
                const std::size_t n = rng() % a.long_run_max;
                s.insert(pos, std::string(n, special()));
                break;
            }
        }
    }
    return s;
}

}  // namespace testkit
