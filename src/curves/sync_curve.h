// The kind data of the sync-point profile curves: the morph curve 'f' between two guide
// curves and the sync segment 'r' across them, and the four entries through which the profile
// code offsets and loads them. The profile code frees the two guide curves with the record.
#pragma once

namespace tarnwick {

struct profile_curve;

struct sync_morph_rec {
    double offset;  // current offset
    double unused;
    profile_curve* first;
    profile_curve* second;
};

struct sync_segment_rec {
    double unused1;
    double offset;  // current offset
    double unused2;
    double extension;
    profile_curve* first;
    profile_curve* second;
};

int sync_curve_offset(profile_curve* curve, double d);
int sync_curve_load(profile_curve* curve);
int sync_segment_offset(profile_curve* curve, double d);
int sync_segment_load(profile_curve* curve);

}  // namespace tarnwick
