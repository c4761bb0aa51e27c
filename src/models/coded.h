// Coded numbers of polyhedron files: digits in a positional number system whose alphabet,
// base and scale a file declares. A coded real is a sign character followed by digits, read
// in the base and divided by the scale; a coded integer is digits only. The number system is
// module-wide: the polyhedron readers set it from each file's declarations.
#pragma once

#include <cstdint>

namespace tarnwick {

// The digits of the default system: the character at position k has the digit value k.
inline constexpr const char* coded_default_alphabet =
    "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz!#$%&?@_|~";
inline constexpr int coded_default_base = 10;
inline constexpr double coded_default_scale = 1.0;
// The longest alphabet; characters of codes 1 to 127 only.
inline constexpr int coded_alphabet_max = 127;
// A scale of this magnitude or less is not taken.
inline constexpr double coded_scale_min = 1e-10;

// Makes the text the alphabet: the digit value of a character is its position (the last one
// for a character that occurs twice), all other characters have value 0; base := length.
// Characters outside codes 1 to 127 are left out and the alphabet is cut to 127 characters.
void coded_set_alphabet(const char* text);
// scale := scale when its magnitude exceeds coded_scale_min; base := base when it is at least
// 1 and at most the alphabet's length.
void coded_set_scale_base(double scale, int base);
// A sign character ('-' negative, anything else positive) and digits, divided by the scale;
// "*" (or any text beginning with '*') and the empty text are 0.
[[nodiscard]] double coded_real_decode(const char* text);
// Digits only, in the base; the empty text is 0. Values beyond the int32 range stop at its top.
[[nodiscard]] std::int32_t coded_int_decode(const char* text);

}  // namespace tarnwick
