// The unit scales a millimetre fixture is run at by the parameterised scale tests: the part drawn
// in metres, in millimetres, in micrometres and in inches (model units per millimetre), and the
// test names that go with them.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace testkit {

// Instantiate with ::testing::Values(1e-3, 1.0, 1e3, 1.0 / 25.4), in this order.
inline std::string unit_scale_name(const ::testing::TestParamInfo<double>& i) {
    static const char* const names[] = {"Metres", "Millimetres", "Micrometres", "Inches"};
    return i.index < 4 ? names[i.index] : "Scale" + std::to_string(i.index);
}

}  // namespace testkit
